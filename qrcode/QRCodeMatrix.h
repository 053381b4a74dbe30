#pragma once

#include "qrcode/QRCodeTables.h"

#include <optional>
#include <span>
#include <vector>

// A grid of modules; cell (x, y) is column x, row y. A cell holds 0 (light),
// 1 (dark) or 255 (empty while a symbol is being laid out).
class TByteMatrix final
{
public:
    TByteMatrix(int width, int height);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // The cell, an empty cell read as -1.
    int Get(int x, int y) const;
    void SetBoolean(int x, int y, bool value);
    void SetInteger(int x, int y, int value);
    void Clear(quint8 value);
    // Row-major cells, row 0 first.
    std::span<const quint8> Cells() const { return FBytes; }
    std::span<quint8> Cells() { return FBytes; }

private:
    int FWidth;
    int FHeight;
    std::vector<quint8> FBytes;
};

// The result of one encoding; Matrix stays empty when the text fits no version.
struct TQRCode
{
    TMode Mode = TMode::qmTerminator;
    std::optional<TErrorCorrectionLevel> ECLevel;
    int Version = -1;
    int MaskPattern = -1;
    std::optional<TByteMatrix> Matrix;
};

namespace TMatrixUtil {

// Lays out the complete symbol of the version: function patterns, format and
// version information and the codewords under the mask. Codewords beyond
// the version's total are ignored, missing ones read as light bits.
void BuildMatrix(std::span<const quint8> codewords, const TErrorCorrectionLevel &ecLevel,
                 int version, int maskPattern, TByteMatrix &matrix);

int BuildFormatInfoBits(const TErrorCorrectionLevel &ecLevel, int maskPattern);
int BuildVersionInfoBits(int version);

// Number of modules left for codewords in a symbol of the version.
int DataModuleCount(int version);

// The mask whose symbol scores the lowest penalty (the lowest number among
// equals); -1 for a version outside 1 to 40.
int SelectMaskPattern(std::span<const quint8> codewords, const TErrorCorrectionLevel &ecLevel, int version);

} // namespace TMatrixUtil

// The penalty rules of mask selection, over a finished symbol of at most
// 177 modules a side (larger matrices score 0).
namespace TMaskUtil {

// True where the data mask inverts the module at column x, row y.
bool GetDataMaskBit(int maskPattern, int x, int y);

int ScoreRunPenalty(const TByteMatrix &matrix);
int ScoreBlockPenalty(const TByteMatrix &matrix);
int ScoreFinderPatternPenalty(const TByteMatrix &matrix);
int ScoreDarkBalancePenalty(const TByteMatrix &matrix);
int ScoreMaskPenalty(const TByteMatrix &matrix);

} // namespace TMaskUtil

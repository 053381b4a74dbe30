#pragma once

#include "qrcode/QRCodeMatrix.h"
#include "qrcode/QRCodeTables.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>
#include <vector>

// A growable sequence of bits; bit i lives in word i / 32 at bit i % 32.
class TBitArray final
{
public:
    int GetSize() const { return FSize; }
    int GetSizeInBytes() const { return (FSize + 7) / 8; }
    bool Get(int i) const { return (FBits[size_t(i) / 32] >> (i % 32)) & 1; }
    void AppendBit(bool bit);
    // The low numBits bits of value, most significant first; numBits <= 32.
    void AppendBits(quint32 value, int numBits);
    void AppendBitArray(const TBitArray &other);
    // numBytes bytes from bit bitOffset on into target[offset...], each byte
    // most significant bit first.
    void ToBytes(int bitOffset, std::span<quint8> target, int offset, int numBytes) const;

private:
    void EnsureCapacity(int size);

    std::vector<quint32> FBits {0};
    int FSize = 0;
};

// The data side of one encoding, kept so that tests can check it.
struct TEncodedData
{
    TMode Mode = TMode::qmTerminator;
    int Option = 0;        // after automatic detection
    int Version = 0;
    int CharCount = 0;     // the value of the count field
    QByteArray DataCodewords;  // with terminator and padding
    QByteArray FinalCodewords; // data and error correction, interleaved
};

namespace TEncoder {

// Fills the record with the symbol of the text at the level; the record keeps
// no matrix when no version holds the text.
void EncodeContent(const QString &text, int option, const TErrorCorrectionLevel &ecLevel, TQRCode &record);
// Every step of EncodeContent up to the final codewords.
std::optional<TEncodedData> EncodeData(const QString &text, int option, const TErrorCorrectionLevel &ecLevel);

// In automatic mode (option 0) also replaces the option by 3 or 4 for bytes.
TMode DetectMode(const QString &text, int &option);
QString FilterForMode(const QString &text, TMode mode, int option);
void AppendSegmentData(const QString &filtered, TMode mode, TBitArray &bits, int option);
void AppendNumericData(const QString &filtered, TBitArray &bits);
void AppendAlphanumericData(const QString &filtered, TBitArray &bits);
void AppendByteData(const QString &filtered, TBitArray &bits, int option);
void AppendModeIndicator(TMode mode, TBitArray &bits);
void AppendCharCount(int count, int version, TMode mode, TBitArray &bits);
void AddTerminatorAndPadding(int numDataCodewords, TBitArray &bits);

struct TBlockSizes
{
    int DataCodewords;
    int ECCodewords;
};
TBlockSizes GetBlockSizes(int totalCodewords, int dataCodewords, int numBlocks, int blockIndex);
QByteArray ComputeECBytes(std::span<const quint8> dataBytes, int numECBytes);
QByteArray InterleaveBlocks(const TBitArray &bits, int totalCodewords, int dataCodewords, int numBlocks);

} // namespace TEncoder

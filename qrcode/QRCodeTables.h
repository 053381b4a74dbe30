#pragma once

#include <QtGlobal>

#include <span>

// What the encoder knows about the forty symbol versions and the four
// error-correction levels. Every table here is a read-only constant shared
// by all symbols.

// Error-correction level; Bits is the two-bit code of the format information.
class TErrorCorrectionLevel final
{
public:
    static TErrorCorrectionLevel L() { return TErrorCorrectionLevel(1); }
    static TErrorCorrectionLevel M() { return TErrorCorrectionLevel(0); }
    static TErrorCorrectionLevel Q() { return TErrorCorrectionLevel(3); }
    static TErrorCorrectionLevel H() { return TErrorCorrectionLevel(2); }

    int Bits() const { return FBits; }
    // Column of the level in the version records: L, M, Q, H.
    int Ordinal() const;

private:
    explicit TErrorCorrectionLevel(int bits) : FBits(bits) {}
    int FBits;
};

enum class TMode : quint8 {
    qmTerminator = 0,
    qmNumeric = 1,
    qmAlphanumeric = 2,
    qmStructuredAppend = 3,
    qmByte = 4,
    qmECI = 5,
    qmKanji = 6,
    qmFNC1FirstPosition = 7,
    qmFNC1SecondPosition = 8,
    qmHanzi = 9,
};

// One group of blocks of equal size.
struct TECB
{
    int Count;
    int DataCodewords;
};

// Block structure of one version at one level: one or two groups.
struct TECBlocks
{
    int ECCodewordsPerBlock;
    TECB Groups[2];

    int GetNumBlocks() const { return Groups[0].Count + Groups[1].Count; }
    int GetTotalECCodewords() const { return ECCodewordsPerBlock * GetNumBlocks(); }
    int GetDataCodewords() const;
};

class TVersion final
{
public:
    // Records come from the shared table only.
    TVersion() = default;

    // The shared record of a version 1 to 40; nullptr for any other number.
    static const TVersion *GetVersionForNumber(int versionNum);
    // The smallest version whose data codewords hold the bits at the level.
    static const TVersion *ChooseVersion(int numInputBits, const TErrorCorrectionLevel &ecLevel);

    int VersionNumber() const { return FVersionNumber; }
    std::span<const int> AlignmentPatternCenters() const;
    const TECBlocks &GetECBlocksForLevel(const TErrorCorrectionLevel &ecLevel) const;
    int GetTotalCodewords() const { return FTotalCodewords; }
    int GetDataCodewords(const TErrorCorrectionLevel &ecLevel) const;
    int GetDimensionForVersion() const { return 17 + 4 * FVersionNumber; }

private:
    friend struct VersionTable;

    int FVersionNumber = 0;
    int FTotalCodewords = 0;
    const TECBlocks *FECBlocks = nullptr; // L, M, Q, H
};

int GetModeIndicatorBits(TMode mode);
int GetCharCountBits(TMode mode, const TVersion &version);
// Value of a UTF-16 code unit in alphanumeric mode, -1 when it has none.
int GetAlphanumericValue(char16_t codeUnit);

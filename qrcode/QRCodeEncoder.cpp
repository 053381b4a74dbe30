/*
 * Turns a text into the codewords and module matrix of one QR symbol. DetectMode picks the mode,
 * and in automatic mode the byte option; FilterForMode drops what that mode cannot hold; the
 * Append functions write the data bits into a TBitArray, the growable bit buffer every step
 * shares. EncodeData then picks the version, joins header, count, data, terminator and padding,
 * and InterleaveBlocks adds Reed-Solomon error correction per block and interleaves. EncodeContent
 * hands the final codewords to TMatrixUtil, which chooses the mask and fills the record.
 */
#include "qrcode/QRCodeEncoder.h"

#include "qrcode/ReedSolomon.h"

#include <algorithm>

namespace {

// Option numbers as GenerateModules receives them: 0 detects the mode, 1 and 2 force numeric and
// alphanumeric, and 3 to 5 choose how byte mode turns the text into bytes.
constexpr int OptionAuto = 0;
constexpr int OptionNumeric = 1;
constexpr int OptionAlphanumeric = 2;
constexpr int OptionISO88591 = 3;
constexpr int OptionUTF8WithPrefix = 4;
constexpr int OptionUTF8 = 5;

// No mode packs more characters into a version-40 symbol than numeric mode,
// and every code unit takes at least one byte in byte mode: a longer text
// can be turned away before its bits are built.
constexpr qsizetype MaxEncodableLength = 7089;

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// True only for a non-empty text whose every UTF-16 code unit passes, so an empty text fails every
// test in DetectMode and ends in byte mode with option 4.
template <typename Predicate>
bool allOf(const QString &text, Predicate predicate)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [&](QChar c) { return predicate(c.unicode()); });
}

} // namespace

// Rounds the bit count up to whole 32-bit words, so 33 bits need 2, and at least doubles the
// vector when it grows, which keeps bit-by-bit appends cheap. New words are zero, which AppendBit
// relies on.
void TBitArray::EnsureCapacity(int size)
{
    const size_t words = (size_t(size) + 31) / 32;
    if (words > FBits.size())
        FBits.resize(std::max(words, FBits.size() * 2), 0);
}

void TBitArray::AppendBit(bool bit)
{
    EnsureCapacity(FSize + 1);
    // Only a set bit needs a write, since every word starts at zero; bit 37 goes to word 1,
    // position 5.
    if (bit)
        FBits[size_t(FSize) / 32] |= 1u << (FSize % 32);
    ++FSize;
}

void TBitArray::AppendBits(quint32 value, int numBits)
{
    // A count outside 1 to 32 appends nothing. Otherwise bits go most significant first: value 5
    // with numBits 4 appends 0, 1, 0, 1.
    if (numBits <= 0 || numBits > 32)
        return;
    EnsureCapacity(FSize + numBits);
    for (int i = numBits - 1; i >= 0; --i)
        AppendBit((value >> i) & 1);
}

void TBitArray::AppendBitArray(const TBitArray &other)
{
    EnsureCapacity(FSize + other.FSize);
    for (int i = 0; i < other.FSize; ++i)
        AppendBit(other.Get(i));
}

void TBitArray::ToBytes(int bitOffset, std::span<quint8> target, int offset, int numBytes) const
{
    // Bits at or past FSize read as 0, so a partly filled last byte is zero-padded: the three bits
    // 1, 0, 1 give 0xA0. The target must hold offset + numBytes bytes.
    for (int k = 0; k < numBytes; ++k) {
        int byte = 0;
        for (int j = 0; j < 8; ++j) {
            const int i = bitOffset + 8 * k + j;
            byte = (byte << 1) | (i < FSize && Get(i) ? 1 : 0);
        }
        target[size_t(offset + k)] = quint8(byte);
    }
}

TMode TEncoder::DetectMode(const QString &text, int &option)
{
    // Automatic mode tries numeric, then alphanumeric, then bytes, and only in that last case
    // rewrites option: 3 when every code unit is at most U+00FF, else 4. Options 1 and 2 force
    // their mode; every other value gives byte mode and leaves option as it is.
    switch (option) {
    case OptionAuto:
        if (allOf(text, isDigit))
            return TMode::qmNumeric;
        if (allOf(text, [](char16_t c) { return GetAlphanumericValue(c) >= 0; }))
            return TMode::qmAlphanumeric;
        option = allOf(text, [](char16_t c) { return c <= 0xFF; }) ? OptionISO88591 : OptionUTF8WithPrefix;
        return TMode::qmByte;
    case OptionNumeric:
        return TMode::qmNumeric;
    case OptionAlphanumeric:
        return TMode::qmAlphanumeric;
    default:
        return TMode::qmByte;
    }
}

// Drops, rather than replaces, each character the mode cannot hold: numeric turns "12-34" into
// "1234"; byte mode with option 3 keeps units up to U+00FF; options 4 and 5 keep everything.
QString TEncoder::FilterForMode(const QString &text, TMode mode, int option)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        bool keep = true;
        if (mode == TMode::qmNumeric)
            keep = isDigit(u);
        else if (mode == TMode::qmAlphanumeric)
            keep = GetAlphanumericValue(u) >= 0;
        else if (mode == TMode::qmByte && option == OptionISO88591)
            keep = u <= 0xFF;
        if (keep)
            result.append(c);
    }
    return result;
}

void TEncoder::AppendNumericData(const QString &filtered, TBitArray &bits)
{
    const qsizetype n = filtered.size();
    qsizetype i = 0;
    // Three digits make a 10-bit group, a final pair 7 bits and a final digit 4 bits: "12345"
    // gives 123 in 10 bits and 45 in 7. The text must hold digits only, as FilterForMode leaves
    // it.
    for (; i + 3 <= n; i += 3) {
        const int value = (filtered[i].unicode() - u'0') * 100 + (filtered[i + 1].unicode() - u'0') * 10
            + (filtered[i + 2].unicode() - u'0');
        bits.AppendBits(quint32(value), 10);
    }
    if (n - i == 2)
        bits.AppendBits(quint32((filtered[i].unicode() - u'0') * 10 + (filtered[i + 1].unicode() - u'0')), 7);
    else if (n - i == 1)
        bits.AppendBits(quint32(filtered[i].unicode() - u'0'), 4);
}

void TEncoder::AppendAlphanumericData(const QString &filtered, TBitArray &bits)
{
    const qsizetype n = filtered.size();
    qsizetype i = 0;
    // A pair is 45 times the first value plus the second, at most 45 * 44 + 44 = 2024, which fits
    // 11 bits; an odd last character takes 6 bits.
    for (; i + 2 <= n; i += 2) {
        const int value = 45 * GetAlphanumericValue(filtered[i].unicode()) + GetAlphanumericValue(filtered[i + 1].unicode());
        bits.AppendBits(quint32(value), 11);
    }
    if (i < n)
        bits.AppendBits(quint32(GetAlphanumericValue(filtered[i].unicode())), 6);
}

void TEncoder::AppendByteData(const QString &filtered, TBitArray &bits, int option)
{
    QByteArray bytes;
    // Option 3 keeps the low byte of each unit, which FilterForMode has limited to U+00FF; option
    // 4 puts three fixed bytes before the UTF-8; option 5 is UTF-8 alone; any other option yields
    // no bytes.
    if (option == OptionISO88591) {
        bytes.reserve(filtered.size());
        for (const QChar c : filtered)
            bytes.append(char(c.unicode() & 0xFF));
    } else if (option == OptionUTF8WithPrefix) {
        bytes = QByteArrayLiteral("\xEF\xBB\xBF") + filtered.toUtf8();
    } else if (option == OptionUTF8) {
        bytes = filtered.toUtf8();
    }
    for (const char byte : std::as_const(bytes))
        bits.AppendBits(quint8(byte), 8);
}

void TEncoder::AppendSegmentData(const QString &filtered, TMode mode, TBitArray &bits, int option)
{
    switch (mode) {
    case TMode::qmNumeric:
        AppendNumericData(filtered, bits);
        break;
    case TMode::qmAlphanumeric:
        AppendAlphanumericData(filtered, bits);
        break;
    case TMode::qmByte:
        AppendByteData(filtered, bits, option);
        break;
    default:
        break;
    }
}

void TEncoder::AppendModeIndicator(TMode mode, TBitArray &bits)
{
    bits.AppendBits(quint32(GetModeIndicatorBits(mode)), 4);
}

void TEncoder::AppendCharCount(int count, int version, TMode mode, TBitArray &bits)
{
    const TVersion *v = TVersion::GetVersionForNumber(version);
    if (v)
        bits.AppendBits(quint32(count), GetCharCountBits(mode, *v));
}

void TEncoder::AddTerminatorAndPadding(int numDataCodewords, TBitArray &bits)
{
    // Up to four zero terminator bits, fewer when capacity is nearly reached, then zeros to a byte
    // boundary, then the two pad bytes in turn: with 19 codewords and 41 bits, 4 bits make 45, 3
    // more make 48, and 13 pad bytes follow, starting with 0xEC. The stream must not already
    // exceed capacity.
    const int capacity = 8 * numDataCodewords;
    for (int i = 0; i < 4 && bits.GetSize() < capacity; ++i)
        bits.AppendBit(false);
    while (bits.GetSize() % 8 != 0)
        bits.AppendBit(false);
    const int padCount = numDataCodewords - bits.GetSizeInBytes();
    for (int i = 0; i < padCount; ++i)
        bits.AppendBits(i % 2 == 0 ? 0xEC : 0x11, 8);
}

TEncoder::TBlockSizes TEncoder::GetBlockSizes(int totalCodewords, int dataCodewords, int numBlocks, int blockIndex)
{
    // Blocks of the second group hold one data codeword more; all share one error-correction
    // count. With 346 total, 218 data and 4 blocks: 2 blocks per group, data 54 and 55, and 86 -
    // 54 = 32 error-correction codewords each.
    const int blocksInGroup2 = totalCodewords % numBlocks;
    const int blocksInGroup1 = numBlocks - blocksInGroup2;
    const int dataInGroup1 = dataCodewords / numBlocks;
    const int ecCodewords = totalCodewords / numBlocks - dataInGroup1;
    return {blockIndex < blocksInGroup1 ? dataInGroup1 : dataInGroup1 + 1, ecCodewords};
}

QByteArray TEncoder::ComputeECBytes(std::span<const quint8> dataBytes, int numECBytes)
{
    QByteArray ec(numECBytes, '\0');
    TReedSolomonEncoder::QRCodeEncoder().Encode(
        dataBytes, std::span<quint8>(reinterpret_cast<quint8 *>(ec.data()), size_t(ec.size())));
    return ec;
}

QByteArray TEncoder::InterleaveBlocks(const TBitArray &bits, int totalCodewords, int dataCodewords, int numBlocks)
{
    // Each block's span points into this vector, so it must not be resized while the blocks exist.
    std::vector<quint8> data(size_t(dataCodewords), 0);
    bits.ToBytes(0, data, 0, dataCodewords);

    struct Block
    {
        std::span<const quint8> data;
        QByteArray ec;
    };
    std::vector<Block> blocks;
    blocks.reserve(size_t(numBlocks));
    int offset = 0;
    qsizetype maxData = 0;
    qsizetype maxEc = 0;
    for (int i = 0; i < numBlocks; ++i) {
        const TBlockSizes sizes = GetBlockSizes(totalCodewords, dataCodewords, numBlocks, i);
        const std::span<const quint8> blockData(data.data() + offset, size_t(sizes.DataCodewords));
        blocks.push_back({blockData, ComputeECBytes(blockData, sizes.ECCodewords)});
        offset += sizes.DataCodewords;
        maxData = std::max<qsizetype>(maxData, sizes.DataCodewords);
        maxEc = std::max<qsizetype>(maxEc, sizes.ECCodewords);
    }

    QByteArray result;
    result.reserve(totalCodewords);
    // Codeword p of each block in turn, skipping blocks too short for p, then the same for error
    // correction; with the GetBlockSizes example, round p = 54 takes only from blocks 2 and 3.
    for (qsizetype p = 0; p < maxData; ++p) {
        for (const Block &block : blocks) {
            if (p < qsizetype(block.data.size()))
                result.append(char(block.data[size_t(p)]));
        }
    }
    for (qsizetype p = 0; p < maxEc; ++p) {
        for (const Block &block : blocks) {
            if (p < block.ec.size())
                result.append(block.ec[p]);
        }
    }
    return result;
}

std::optional<TEncodedData> TEncoder::EncodeData(const QString &text, int option,
                                                 const TErrorCorrectionLevel &ecLevel)
{
    TEncodedData result;
    result.Option = option;
    result.Mode = DetectMode(text, result.Option);
    const QString filtered = FilterForMode(text, result.Mode, result.Option);
    if (filtered.size() > MaxEncodableLength)
        return std::nullopt;

    TBitArray dataBits;
    AppendSegmentData(filtered, result.Mode, dataBits, result.Option);
    TBitArray headerBits;
    AppendModeIndicator(result.Mode, headerBits);

    // The count field widens with the version, so the version is chosen
    // twice: with the width of version 1, then with that of the first choice.
    const TVersion *provisional = TVersion::ChooseVersion(
        headerBits.GetSize() + GetCharCountBits(result.Mode, *TVersion::GetVersionForNumber(1)) + dataBits.GetSize(),
        ecLevel);
    if (!provisional)
        return std::nullopt;
    const TVersion *version = TVersion::ChooseVersion(
        headerBits.GetSize() + GetCharCountBits(result.Mode, *provisional) + dataBits.GetSize(), ecLevel);
    if (!version)
        return std::nullopt;
    result.Version = version->VersionNumber();

    TBitArray stream;
    stream.AppendBitArray(headerBits);
    // Byte mode counts bytes, prefix included, other modes characters: "é" is 2 with option 5 and
    // 5 with option 4.
    result.CharCount = result.Mode == TMode::qmByte ? dataBits.GetSizeInBytes() : int(filtered.size());
    AppendCharCount(result.CharCount, result.Version, result.Mode, stream);
    stream.AppendBitArray(dataBits);

    const int dataCodewords = version->GetDataCodewords(ecLevel);
    // A stream longer than the chosen version's data capacity ends the encoding with no result.
    if (stream.GetSize() > 8 * dataCodewords)
        return std::nullopt;
    AddTerminatorAndPadding(dataCodewords, stream);
    result.DataCodewords.resize(dataCodewords);
    stream.ToBytes(0, std::span<quint8>(reinterpret_cast<quint8 *>(result.DataCodewords.data()), size_t(dataCodewords)),
                   0, dataCodewords);
    result.FinalCodewords = InterleaveBlocks(stream, version->GetTotalCodewords(), dataCodewords,
                                             version->GetECBlocksForLevel(ecLevel).GetNumBlocks());
    return result;
}

void TEncoder::EncodeContent(const QString &text, int option, const TErrorCorrectionLevel &ecLevel, TQRCode &record)
{
    const std::optional<TEncodedData> encoded = EncodeData(text, option, ecLevel);
    // On failure the record is left exactly as passed in.
    if (!encoded)
        return;
    record.Mode = encoded->Mode;
    record.ECLevel = ecLevel;
    record.Version = encoded->Version;

    const int width = TVersion::GetVersionForNumber(encoded->Version)->GetDimensionForVersion();
    const std::span<const quint8> codewords(reinterpret_cast<const quint8 *>(encoded->FinalCodewords.constData()),
                                            size_t(encoded->FinalCodewords.size()));
    TByteMatrix matrix(width, width);
    // The mask is chosen from the final codewords first; BuildMatrix then places them with that
    // mask into the matrix of the version's width.
    record.MaskPattern = TMatrixUtil::SelectMaskPattern(codewords, ecLevel, encoded->Version);
    TMatrixUtil::BuildMatrix(codewords, ecLevel, encoded->Version, record.MaskPattern, matrix);
    record.Matrix = std::move(matrix);
}

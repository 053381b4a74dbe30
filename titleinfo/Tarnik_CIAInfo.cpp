#include "titleinfo/Tarnik_CIAInfo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/SystemCodePage.h"
#include "titleinfo/ByteReader.h"
#include "titleinfo/CiaFile.h"

using namespace Qt::Literals::StringLiterals;
using TitleInfo::ByteReader;
using TitleInfo::loadU16Le;
using TitleInfo::loadU32Le;

namespace {

constexpr quint64 SectionAlignment = 64;
constexpr qsizetype ArchiveHeaderReadSize = 0x20;
constexpr qsizetype SignatureTypeSize = 4;
constexpr qsizetype LongestSignatureSkip = 572;
constexpr qsizetype TicketBodyReadSize = 0xA4;
constexpr qsizetype TmdBodyReadSize = 0x54;
constexpr qsizetype NcchHeaderSize = 0x200;
constexpr qsizetype ExeFsEntrySize = 16;
constexpr int ExeFsEntryCount = 10;
constexpr quint64 ExeFsHeaderSize = 0x200;
constexpr quint64 MetaSmdhOffset = 0x400;
constexpr qsizetype SmdhSize = 0x36C0;
constexpr qsizetype TitleEntrySize = 0x200;
constexpr quint64 MediaUnit = 512;

constexpr int SmallIconSize = 24;
constexpr int LargeIconSize = 48;
constexpr qsizetype BmpHeaderSize = 54;

// Offsets come from the file; a sum that would wrap is pinned to the top
// of the range, which lies past the end of any file and so reads as zeros.
quint64 addOffset(quint64 base, quint64 distance)
{
    return distance > std::numeric_limits<quint64>::max() - base
        ? std::numeric_limits<quint64>::max()
        : base + distance;
}

qsizetype signatureSkip(const QString &signatureType)
{
    if (signatureType == "00010000"_L1 || signatureType == "00010003"_L1)
        return 572;
    if (signatureType == "00010001"_L1 || signatureType == "00010004"_L1)
        return 316;
    if (signatureType == "00010002"_L1 || signatureType == "00010005"_L1)
        return 124;
    return 0;
}

QString ageRatingText(quint8 rating)
{
    if (rating == 0x20)
        return u"无限制"_s;
    if (rating == 0x40)
        return u"待定"_s;
    if (rating > 0x80)
        return QString::number(rating - 0x80);
    return {};
}

QString regionText(const QString &hex)
{
    struct Region
    {
        QLatin1StringView bytes;
        QLatin1StringView name;
    };
    static constexpr Region regions[] = {
        {"FFFFFF7F"_L1, "Region Free"_L1},
        {"01000000"_L1, "Japan"_L1},
        {"02000000"_L1, "North America"_L1},
        {"04000000"_L1, "Europe"_L1},
        {"0C000000"_L1, "Europe"_L1},
        {"50000000"_L1, "China"_L1},
        {"10000000"_L1, "China"_L1},
        {"20000000"_L1, "Korea"_L1},
        {"40000000"_L1, "Taiwan"_L1},
        {"08000000"_L1, "Australia"_L1},
    };
    for (const Region &region : regions) {
        if (hex == region.bytes)
            return region.name;
    }
    return {};
}

QString asciiLower(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

TRGBTriple rgb565ToTriple(quint16 pixel)
{
    TRGBTriple triple;
    triple.blue = quint8((pixel & 0x1F) * 8);
    triple.green = quint8(((pixel & 0x7E0) >> 5) * 4);
    triple.red = quint8((pixel >> 11) * 8);
    return triple;
}

// Where the k-th word of an 8x8 tile goes: the bits of k interleave the
// column (even bits) and the row (odd bits).
struct TilePosition
{
    quint8 x;
    quint8 y;
};

constexpr std::array<TilePosition, 64> tilePositions = [] {
    std::array<TilePosition, 64> positions{};
    for (unsigned k = 0; k < 64; ++k) {
        positions[k] = {quint8((k & 1) | ((k >> 1) & 2) | ((k >> 2) & 4)),
                        quint8(((k >> 1) & 1) | ((k >> 2) & 2) | ((k >> 3) & 4))};
    }
    return positions;
}();

// Writes the header fields of a bottom-up 24-bit BMP file of that size.
void appendBmpHeader(QByteArray &stream, int width, int height)
{
    const auto imageSize = quint32(qint64(width) * height * 3);
    char header[BmpHeaderSize] = {'B', 'M'};
    qToLittleEndian(imageSize + quint32(BmpHeaderSize), header + 2);
    qToLittleEndian(quint32(0), header + 6);
    qToLittleEndian(quint32(BmpHeaderSize), header + 10);
    qToLittleEndian(quint32(40), header + 14);
    qToLittleEndian(quint32(width), header + 18);
    qToLittleEndian(quint32(height), header + 22);
    qToLittleEndian(quint16(1), header + 26);
    qToLittleEndian(quint16(24), header + 28);
    qToLittleEndian(quint32(0), header + 30);
    qToLittleEndian(imageSize, header + 34);
    // Resolution and colour counts stay 0.
    stream.append(header, BmpHeaderSize);
}

// Places `count` tiled RGB565 words (at most size * size) into a bottom-up
// buffer of size * size * 3 bytes.
template <typename WordAt>
void placeTiledPixels(char *out, qsizetype size, qsizetype count, WordAt wordAt)
{
    count = std::min(count, size * size);
    // Byte offset of each tile position from the tile's top-left pixel.
    std::array<qsizetype, 64> offsets{};
    for (std::size_t k = 0; k < offsets.size(); ++k)
        offsets[k] = (tilePositions[k].x - tilePositions[k].y * size) * 3;
    // Sizes that are not a multiple of 8 get partial tiles at the edges.
    const qsizetype tilesPerRow = (size + 7) / 8;
    const bool wholeTiles = size % 8 == 0;
    qsizetype s = 0;
    if (wholeTiles && count == size * size) {
        // The common case: words k and k + 1 of a tile are neighbours in
        // one row, so each pair fills six bytes in one go.
        for (qsizetype tileRow = 0; tileRow < tilesPerRow; ++tileRow) {
            for (qsizetype tileColumn = 0; tileColumn < tilesPerRow; ++tileColumn) {
                char *tile = out + ((size - 1 - 8 * tileRow) * size + 8 * tileColumn) * 3;
                for (std::size_t k = 0; k < offsets.size(); k += 2, s += 2) {
                    const TRGBTriple first = rgb565ToTriple(wordAt(s));
                    const TRGBTriple second = rgb565ToTriple(wordAt(s + 1));
                    const char pair[6] = {char(first.blue), char(first.green), char(first.red),
                                          char(second.blue), char(second.green), char(second.red)};
                    std::memcpy(tile + offsets[k], pair, sizeof pair);
                }
            }
        }
        return;
    }
    for (qsizetype tileRow = 0; tileRow < tilesPerRow; ++tileRow) {
        for (qsizetype tileColumn = 0; tileColumn < tilesPerRow; ++tileColumn) {
            const qsizetype top = 8 * tileRow;
            const qsizetype left = 8 * tileColumn;
            char *tile = out + ((size - 1 - top) * size + left) * 3;
            for (std::size_t k = 0; k < offsets.size(); ++k, ++s) {
                if (s >= count)
                    return;
                if (!wholeTiles && (left + tilePositions[k].x >= size || top + tilePositions[k].y >= size))
                    continue;
                const TRGBTriple triple = rgb565ToTriple(wordAt(s));
                char *pixel = tile + offsets[k];
                pixel[0] = char(triple.blue);
                pixel[1] = char(triple.green);
                pixel[2] = char(triple.red);
            }
        }
    }
}

// DecodeTiledIcon and SaveBitmap24ToStream in one pass, straight from the
// file's little-endian words into the stream.
void iconToBmp(QByteArrayView words, int size, QByteArray &stream)
{
    stream.clear();
    appendBmpHeader(stream, size, size);
    stream.resize(BmpHeaderSize + qsizetype(size) * size * 3, '\0');
    placeTiledPixels(stream.data() + BmpHeaderSize, size, words.size() / 2,
                     [words](qsizetype s) { return qFromLittleEndian<quint16>(words.data() + s * 2); });
}

} // namespace

TCIAInfo::TCIAInfo()
{
    Clear();
}

TCIAInfo::~TCIAInfo() = default;

void TCIAInfo::Clear()
{
    IsCIA = false;
    HasNoSMDH = false;
    SMDH_Ok = false;
    for (TSlotTexts *texts : {&ApplicationTitleShort, &ApplicationTitleLong,
                              &ApplicationTitlePublisher, &AgeRatings}) {
        for (QString &text : *texts)
            text.clear();
    }
    ProductCode.clear();
    PartitionID.clear();
    ProgramID.clear();
    TitleID.clear();
    UniqueID.clear();
    TicketID.clear();
    RegionLockout.clear();
    StreamIcon24.clear();
    StreamIcon48.clear();
}

bool TCIAInfo::LoadFromFile(const QString &FileName)
{
    Clear();
    const TitleInfo::CiaFile file(FileName);
    if (!file.isOpen() || IsFileInUse(file.descriptor()))
        return false;

    quint32 headerSize = 0;
    quint32 certificateChainSize = 0;
    quint32 ticketSize = 0;
    quint32 tmdSize = 0;
    quint32 metaSize = 0;
    quint64 contentSize = 0;
    {
        const QByteArray header = file.readAt(0, ArchiveHeaderReadSize);
        ByteReader reader(header);
        reader.readU32Le(headerSize);
        reader.skip(4);
        reader.readU32Le(certificateChainSize);
        reader.readU32Le(ticketSize);
        reader.readU32Le(tmdSize);
        reader.readU32Le(metaSize);
        reader.readU64Le(contentSize);
    }
    Q_UNUSED(metaSize); // the meta section is found by its offset alone

    const quint64 certificateChainOffset = AlignUp(headerSize, SectionAlignment);
    const quint64 ticketOffset = AlignUp(addOffset(certificateChainOffset, certificateChainSize), SectionAlignment);
    const quint64 tmdOffset = AlignUp(addOffset(ticketOffset, ticketSize), SectionAlignment);
    const quint64 contentOffset = AlignUp(addOffset(tmdOffset, tmdSize), SectionAlignment);
    const quint64 metaOffset = AlignUp(addOffset(contentOffset, contentSize), SectionAlignment);

    // Ticket and TMD: one read covers the type, the longest signature and
    // the body fields we need.
    const auto readSignedBody = [&file](quint64 offset, qsizetype bodySize) {
        const QByteArray block = file.readAt(offset, SignatureTypeSize + LongestSignatureSkip + bodySize);
        ByteReader reader(block);
        QByteArrayView type;
        QByteArrayView body;
        reader.readBytes(SignatureTypeSize, type);
        reader.skip(signatureSkip(BytesToHex(type, false)));
        reader.readBytes(bodySize, body);
        return QByteArray(body.data(), body.size());
    };
    const QByteArray ticket = readSignedBody(ticketOffset, TicketBodyReadSize);
    TicketID = BytesToHex(QByteArrayView(ticket).sliced(0x90, 8), false);
    const QString ticketTitleID = BytesToHex(QByteArrayView(ticket).sliced(0x9C, 8), false);
    const QByteArray tmd = readSignedBody(tmdOffset, TmdBodyReadSize);
    const QString tmdTitleID = BytesToHex(QByteArrayView(tmd).sliced(0x4C, 8), false);

    if (ticketTitleID == tmdTitleID)
        TitleID = ticketTitleID;
    else if (!IsValidTitleID(ticketTitleID) && IsValidTitleID(tmdTitleID))
        TitleID = tmdTitleID;
    else if (IsValidTitleID(ticketTitleID) && !IsValidTitleID(tmdTitleID))
        TitleID = ticketTitleID;
    IsCIA = IsValidTitleID(TitleID);
    if (!TitleID.isEmpty())
        UniqueID = TitleID.mid(8, 6);

    const auto fail = [this] {
        HasNoSMDH = true;
        if (IsCIA)
            LoadDefaultIcon(StreamIcon48);
        return IsCIA;
    };

    const QByteArray ncch = file.readAt(contentOffset, NcchHeaderSize);
    const QByteArrayView ncchView(ncch);
    if (ncchView.sliced(0x100, 4) != "NCCH")
        return fail();
    PartitionID = BytesToHex(ncchView.sliced(0x108, 8), true);
    ProgramID = BytesToHex(ncchView.sliced(0x118, 8), true);
    ProductCode = BytesToAnsiString(ncchView.sliced(0x150, 16));
    const quint64 exeFsStart = addOffset(contentOffset, quint64(loadU32Le(ncchView.sliced(0x1A0, 4))) * MediaUnit);

    const QByteArray exeFs = file.readAt(exeFsStart, ExeFsEntryCount * ExeFsEntrySize);
    ByteReader entries(exeFs);
    bool hasIconEntry = false;
    quint32 iconOffset = 0;
    for (int i = 0; i < ExeFsEntryCount && !hasIconEntry; ++i) {
        QByteArrayView name;
        quint32 offset = 0;
        entries.readBytes(8, name);
        entries.readU32Le(offset);
        entries.skip(4);
        if (asciiLower(BytesToAnsiString(name)) == "icon"_L1) {
            hasIconEntry = true;
            iconOffset = offset;
        }
    }

    const auto isSmdh = [](const QByteArray &block) { return QByteArrayView(block).first(4) == "SMDH"; };
    QByteArray smdh;
    if (hasIconEntry)
        smdh = file.readAt(addOffset(addOffset(exeFsStart, ExeFsHeaderSize), iconOffset), SmdhSize);
    if (!hasIconEntry || !isSmdh(smdh))
        smdh = file.readAt(addOffset(metaOffset, MetaSmdhOffset), SmdhSize);
    if (!isSmdh(smdh))
        return fail();

    SMDH_Ok = true;
    readSmdh(smdh);
    return IsCIA;
}

void TCIAInfo::readSmdh(const QByteArray &smdh)
{
    const QByteArrayView block(smdh);
    // Most titles repeat one text in many language slots; a slot whose
    // bytes equal the previous slot's shares its texts.
    QByteArrayView previous;
    for (int slot = TSlotTexts::FirstSlot; slot <= TSlotTexts::LastSlot; ++slot) {
        const QByteArrayView entry = block.sliced(0x8 + (slot - 1) * TitleEntrySize, TitleEntrySize);
        if (slot > TSlotTexts::FirstSlot && entry == previous) {
            ApplicationTitleShort[slot] = ApplicationTitleShort[slot - 1];
            ApplicationTitleLong[slot] = ApplicationTitleLong[slot - 1];
            ApplicationTitlePublisher[slot] = ApplicationTitlePublisher[slot - 1];
        } else {
            ApplicationTitleShort[slot] = BytesToUnicodeString(entry.sliced(0x000, 0x80));
            ApplicationTitleLong[slot] = BytesToUnicodeString(entry.sliced(0x080, 0x100));
            ApplicationTitlePublisher[slot] = BytesToUnicodeString(entry.sliced(0x180, 0x80));
        }
        previous = entry;
        AgeRatings[slot] = ageRatingText(quint8(block[0x2008 + slot - 1]));
    }
    RegionLockout = regionText(BytesToHex(block.sliced(0x2018, 4), false));
    iconToBmp(block.sliced(0x2040, SmallIconSize * SmallIconSize * 2), SmallIconSize, StreamIcon24);
    iconToBmp(block.sliced(0x24C0, LargeIconSize * LargeIconSize * 2), LargeIconSize, StreamIcon48);
}

bool TCIAInfo::IsFileInUse(int descriptor)
{
    return TitleInfo::isOpenForWritingElsewhere(descriptor);
}

quint64 TCIAInfo::AlignUp(quint64 value, quint64 alignment)
{
    if (alignment == 0)
        return value;
    const quint64 remainder = value % alignment;
    if (remainder == 0)
        return value;
    return addOffset(value, alignment - remainder);
}

QString TCIAInfo::BytesToHex(QByteArrayView bytes, bool reverse)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString hex(bytes.size() * 2, Qt::Uninitialized);
    QChar *out = hex.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = quint8(bytes[reverse ? bytes.size() - 1 - i : i]);
        *out++ = QChar(digits[byte >> 4]);
        *out++ = QChar(digits[byte & 0xF]);
    }
    return hex;
}

QString TCIAInfo::BytesToAnsiString(QByteArrayView bytes)
{
    // Plain ASCII reads the same in every code page we use; the backslash
    // and tilde are left to the codec because Japanese tables differ there.
    bool plain = true;
    for (const char c : bytes) {
        if (quint8(c) >= 0x80 || c == '\\' || c == '~') {
            plain = false;
            break;
        }
    }
    QString text = plain ? QString::fromLatin1(bytes)
                         : Platform::fromSystemCodePage(bytes.toByteArray());
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isNull())
        --end;
    qsizetype begin = 0;
    while (begin < end && text.at(begin).isNull())
        ++begin;
    return text.sliced(begin, end - begin);
}

QString TCIAInfo::BytesToUnicodeString(QByteArrayView bytes)
{
    const char *data = bytes.data();
    const auto isNul = [data](qsizetype unit) { return data[unit * 2] == 0 && data[unit * 2 + 1] == 0; };
    // Title fields are mostly NUL padding: skip it eight bytes at a time.
    qsizetype used = bytes.size() / 2 * 2;
    while (used >= 8 && qFromUnaligned<quint64>(data + used - 8) == 0)
        used -= 8;
    while (used > 0 && data[used - 1] == 0)
        --used;
    qsizetype end = (used + 1) / 2;
    qsizetype begin = 0;
    while (begin < end && isNul(begin))
        ++begin;
    QString text(end - begin, Qt::Uninitialized);
    qFromLittleEndian<quint16>(data + begin * 2, end - begin, text.data());
    return text;
}

bool TCIAInfo::IsValidTitleID(const QString &id)
{
    return id.size() == 16 && id.startsWith("0004"_L1);
}

TRGBTriple RGB565ToRGBTriple(quint16 pixel)
{
    return rgb565ToTriple(pixel);
}

void DecodeTiledIcon(std::span<const quint16> source, QByteArray &pixels, int Size)
{
    if (Size < 4)
        return;
    pixels = QByteArray(qsizetype(Size) * Size * 3, '\0');
    placeTiledPixels(pixels.data(), Size, qsizetype(source.size()),
                     [source](qsizetype s) { return source[std::size_t(s)]; });
}

void SaveBitmap24ToStream(QByteArray &stream, const QByteArray &pixels, int Width, int Height)
{
    stream.clear();
    stream.reserve(BmpHeaderSize + pixels.size());
    appendBmpHeader(stream, Width, Height);
    stream.append(pixels);
}

void LoadDefaultIcon(QByteArray &stream)
{
    stream = DefaultIconBitmap();
}

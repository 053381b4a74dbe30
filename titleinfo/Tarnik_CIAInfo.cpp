#include "titleinfo/Tarnik_CIAInfo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/ReadLease.h"
#include "platform/SystemCodePage.h"
#include "titleinfo/ByteReader.h"
#include "titleinfo/CiaFile.h"

using namespace Qt::Literals::StringLiterals;
using TitleInfo::ByteReader;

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

// The signature type as stored: four bytes, most significant first.
qsizetype signatureSkip(quint32 signatureType)
{
    switch (signatureType) {
    case 0x00010000:
    case 0x00010003:
        return 572;
    case 0x00010001:
    case 0x00010004:
        return 316;
    case 0x00010002:
    case 0x00010005:
        return 124;
    default:
        return 0;
    }
}

// Every rating byte's text, made once: most titles fill all sixteen slots.
const QString &ageRatingText(quint8 rating)
{
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> all;
        all[0x20] = u"无限制"_s;
        all[0x40] = u"待定"_s;
        for (int byte = 0x81; byte < 0x100; ++byte)
            all[std::size_t(byte)] = QString::number(byte - 0x80);
        return all;
    }();
    return texts[rating];
}

// The four bytes in file order, most significant first.
QString regionText(quint32 bytes)
{
    switch (bytes) {
    case 0xFFFFFF7F:
        return u"Region Free"_s;
    case 0x01000000:
        return u"Japan"_s;
    case 0x02000000:
        return u"North America"_s;
    case 0x04000000:
    case 0x0C000000:
        return u"Europe"_s;
    case 0x50000000:
    case 0x10000000:
        return u"China"_s;
    case 0x20000000:
        return u"Korea"_s;
    case 0x40000000:
        return u"Taiwan"_s;
    case 0x08000000:
        return u"Australia"_s;
    default:
        return {};
    }
}

// An ExeFS entry name as BytesToAnsiString would give it, compared with
// "icon" ignoring ASCII case. Bytes below 0x80 read as ASCII in every code
// page we decode with, and no longer sequence decodes to an ASCII letter,
// so the bytes can be compared without decoding.
bool isIconEntryName(QByteArrayView name)
{
    while (!name.isEmpty() && name.front() == '\0')
        name = name.sliced(1);
    while (!name.isEmpty() && name.back() == '\0')
        name.chop(1);
    if (name.size() != 4)
        return false;
    static constexpr char icon[] = "icon";
    for (qsizetype i = 0; i < 4; ++i) {
        const char c = name[i];
        const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (lower != icon[i])
            return false;
    }
    return true;
}

// RGB565 to blue, green and red: the word's low byte and its high byte
// each give their share of the three, already in place as the bytes of a
// little-endian word (blue, green, red, 0). Each channel keeps its bits at
// the top of its byte, the low bits zero.
struct Rgb565Halves
{
    std::array<quint32, 256> low{};
    std::array<quint32, 256> high{};
};

constexpr Rgb565Halves rgb565Halves = [] {
    Rgb565Halves halves;
    for (quint32 byte = 0; byte < 256; ++byte) {
        // Low byte: blue in bits 0-4, the low three bits of green in 5-7.
        halves.low[byte] = ((byte & 0x1F) << 3) | (((byte >> 5) << 2) << 8);
        // High byte: the high three bits of green in bits 0-2, red in 3-7.
        halves.high[byte] = (((byte & 0x7) << 5) << 8) | (((byte >> 3) << 3) << 16);
    }
    return halves;
}();

inline quint32 rgb565ToBgr(uchar low, uchar high)
{
    return rgb565Halves.low[low] | rgb565Halves.high[high];
}

// The word of a tile at column x of its top row, and the words to add for
// row y: the bits of a word's number interleave the column (even bits) and
// the row (odd bits).
constexpr std::array<quint8, 8> tileColumnWord = {0, 1, 4, 5, 16, 17, 20, 21};
constexpr std::array<quint8, 8> tileRowWord = {0, 2, 8, 10, 32, 34, 40, 42};

constexpr qsizetype BmpFileHeaderSize = 14;

// The header fields of a bottom-up 24-bit BMP file of that size.
std::array<char, BmpHeaderSize> bmpHeader(int width, int height)
{
    const auto imageSize = quint32(qint64(width) * height * 3);
    std::array<char, BmpHeaderSize> header{'B', 'M'};
    qToLittleEndian(imageSize + quint32(BmpHeaderSize), header.data() + 2);
    qToLittleEndian(quint32(0), header.data() + 6);
    qToLittleEndian(quint32(BmpHeaderSize), header.data() + 10);
    qToLittleEndian(quint32(BmpHeaderSize - BmpFileHeaderSize), header.data() + 14);
    qToLittleEndian(quint32(width), header.data() + 18);
    qToLittleEndian(quint32(height), header.data() + 22);
    qToLittleEndian(quint16(1), header.data() + 26);
    qToLittleEndian(quint16(24), header.data() + 28);
    qToLittleEndian(quint32(0), header.data() + 30);
    qToLittleEndian(imageSize, header.data() + 34);
    // Resolution and colour counts stay 0.
    return header;
}

// The one icon decoder: `size` (a multiple of 8) squared little-endian
// RGB565 words in 8x8 tiles into a bottom-up buffer of size * size * 3
// bytes plus one spare byte. Lines are written in buffer order (the bottom
// image row first) and each pixel as one 4-byte store whose fourth byte
// the next pixel overwrites, so no store reaches a finished pixel; the last
// one reaches the spare.
void placeWholeTiles(char *out, qsizetype size, const uchar *words)
{
    const qsizetype tilesPerRow = size / 8;
    char *pixel = out;
    for (qsizetype line = 0; line < size; ++line) {
        const qsizetype y = size - 1 - line;
        const uchar *tile = words + 2 * (y / 8 * tilesPerRow * 64 + tileRowWord[std::size_t(y % 8)]);
        for (qsizetype t = 0; t < tilesPerRow; ++t, tile += 2 * 64) {
            for (const quint8 column : tileColumnWord) {
                const uchar *word = tile + 2 * column;
                qToLittleEndian(rgb565ToBgr(word[0], word[1]), pixel);
                pixel += 3;
            }
        }
    }
}

// DecodeTiledIcon and SaveBitmap24ToStream in one pass, straight from the
// file's words into the stream. The stream keeps its capacity from file to
// file.
void iconToBmp(QByteArrayView words, int size, QByteArray &stream)
{
    Q_ASSERT(size % 8 == 0 && words.size() == qsizetype(size) * size * 2);
    const std::array<char, BmpHeaderSize> header = bmpHeader(size, size);
    const qsizetype fileSize = BmpHeaderSize + qsizetype(size) * size * 3;
    // One byte more for the last pixel's 4-byte store, then cut back.
    stream.resize(fileSize + 1);
    char *out = stream.data();
    std::memcpy(out, header.data(), header.size());
    placeWholeTiles(out + BmpHeaderSize, size, reinterpret_cast<const uchar *>(words.data()));
    stream.resize(fileSize);
}

// Empties a text but keeps its space for the next file's text, unless
// someone else (a grid row, another slot) holds it too.
void emptyKeepingSpace(QString &text)
{
    if (text.isDetached())
        text.resize(0);
    else
        text.clear();
}

// Writes into the text's own space where it is big enough and not shared.
QChar *overwrite(QString &text, qsizetype length)
{
    if (!text.isDetached())
        text = QString(length, Qt::Uninitialized);
    else
        text.resize(length);
    return text.data();
}

void assignHex(QString &text, QByteArrayView bytes, bool reverse)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QChar *out = overwrite(text, bytes.size() * 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = quint8(bytes[reverse ? bytes.size() - 1 - i : i]);
        *out++ = QChar(digits[byte >> 4]);
        *out++ = QChar(digits[byte & 0xF]);
    }
}

// UTF-16LE units without the NUL units at either end.
void assignUnicode(QString &text, QByteArrayView bytes)
{
    const char *data = bytes.data();
    const auto isNul = [data](qsizetype unit) { return data[unit * 2] == 0 && data[unit * 2 + 1] == 0; };
    // Title fields are mostly NUL padding: skip it sixteen bytes at a time,
    // then eight; the word that ends it tells how many of its last bytes
    // are zero.
    qsizetype used = bytes.size() / 2 * 2;
    const auto word = [data](qsizetype end) { return qFromLittleEndian<quint64>(data + end - 8); };
    while (used >= 16 && (word(used - 8) | word(used)) == 0)
        used -= 16;
    if (used >= 8 && word(used) == 0)
        used -= 8;
    if (used >= 8)
        used -= std::countl_zero(word(used)) / 8;
    while (used > 0 && data[used - 1] == 0)
        --used;
    const qsizetype end = (used + 1) / 2;
    qsizetype begin = 0;
    while (begin < end && isNul(begin))
        ++begin;
    qFromLittleEndian<quint16>(data + begin * 2, end - begin, overwrite(text, end - begin));
}

void assignCopy(QString &text, const QString &source)
{
    if (text.isDetached() && text.capacity() >= source.size())
        std::copy(source.cbegin(), source.cend(), overwrite(text, source.size()));
    else
        text = source;
}

// The fields of each structure are taken as views into the bytes read for
// it; a structure whose reads do not all succeed counts as absent.

struct ArchiveHeader
{
    quint32 headerSize = 0;
    quint32 certificateChainSize = 0;
    quint32 ticketSize = 0;
    quint32 tmdSize = 0;
    quint64 contentSize = 0;
};

bool readArchiveHeader(QByteArrayView bytes, ArchiveHeader &header)
{
    ByteReader reader(bytes);
    // The meta size is not needed: the meta section is found by its offset.
    return reader.readU32Le(header.headerSize) && reader.skip(4) && reader.readU32Le(header.certificateChainSize)
        && reader.readU32Le(header.ticketSize) && reader.readU32Le(header.tmdSize) && reader.skip(4)
        && reader.readU64Le(header.contentSize);
}

// Ticket and TMD bodies follow their signature type and the signature it
// names.
bool skipSignature(ByteReader &reader)
{
    quint32 type = 0;
    return reader.readU32Be(type) && reader.skip(signatureSkip(type));
}

struct TicketFields
{
    QByteArrayView ticketId;
    QByteArrayView titleId;
};

bool readTicket(QByteArrayView bytes, TicketFields &ticket)
{
    ByteReader reader(bytes);
    return skipSignature(reader) && reader.skip(0x90) && reader.readBytes(8, ticket.ticketId) && reader.skip(4)
        && reader.readBytes(8, ticket.titleId);
}

bool readTmdTitleId(QByteArrayView bytes, QByteArrayView &titleId)
{
    ByteReader reader(bytes);
    return skipSignature(reader) && reader.skip(0x4C) && reader.readBytes(8, titleId);
}

struct NcchFields
{
    QByteArrayView partitionId;
    QByteArrayView programId;
    QByteArrayView productCode;
    quint32 exeFsUnits = 0;
};

// False also when the NCCH magic is missing, as in encrypted content.
bool readNcchHeader(QByteArrayView bytes, NcchFields &ncch)
{
    ByteReader reader(bytes);
    QByteArrayView magic;
    return reader.skip(0x100) && reader.readBytes(4, magic) && magic == "NCCH" && reader.skip(4)
        && reader.readBytes(8, ncch.partitionId) && reader.skip(8) && reader.readBytes(8, ncch.programId)
        && reader.skip(0x30) && reader.readBytes(16, ncch.productCode) && reader.seek(0x1A0)
        && reader.readU32Le(ncch.exeFsUnits);
}

// The data offset of the first ExeFS file named "icon", if one is listed.
std::optional<quint32> iconEntryOffset(QByteArrayView bytes)
{
    ByteReader reader(bytes);
    for (int i = 0; i < ExeFsEntryCount; ++i) {
        QByteArrayView name;
        quint32 offset = 0;
        if (!reader.readBytes(8, name) || !reader.readU32Le(offset) || !reader.skip(4))
            break;
        if (isIconEntryName(name))
            return offset;
    }
    return std::nullopt;
}

struct TitleEntry
{
    QByteArrayView bytes;
    QByteArrayView shortTitle;
    QByteArrayView longTitle;
    QByteArrayView publisher;
};

struct SmdhFields
{
    std::array<TitleEntry, TSlotTexts::LastSlot> titles;
    QByteArrayView ratings;
    quint32 region = 0;
    QByteArrayView icon24;
    QByteArrayView icon48;
};

bool readTitleEntry(ByteReader &reader, TitleEntry &entry)
{
    if (!reader.readBytes(TitleEntrySize, entry.bytes))
        return false;
    ByteReader fields(entry.bytes);
    return fields.readBytes(0x80, entry.shortTitle) && fields.readBytes(0x100, entry.longTitle)
        && fields.readBytes(0x80, entry.publisher);
}

// False also when the SMDH magic is missing.
bool readSmdhBlock(QByteArrayView bytes, SmdhFields &smdh)
{
    ByteReader reader(bytes);
    QByteArrayView magic;
    if (!reader.readBytes(4, magic) || magic != "SMDH" || !reader.skip(4))
        return false;
    for (TitleEntry &entry : smdh.titles) {
        if (!readTitleEntry(reader, entry))
            return false;
    }
    return reader.readBytes(TSlotTexts::LastSlot, smdh.ratings) && reader.readU32Be(smdh.region)
        && reader.skip(36) && reader.readBytes(SmallIconSize * SmallIconSize * 2, smdh.icon24)
        && reader.readBytes(LargeIconSize * LargeIconSize * 2, smdh.icon48);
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
    for (TSlotTexts *texts : {&ApplicationTitleShort, &ApplicationTitleLong, &ApplicationTitlePublisher}) {
        for (QString &text : *texts)
            emptyKeepingSpace(text);
    }
    for (QString &text : AgeRatings)
        text.clear();
    ProductCode.clear();
    emptyKeepingSpace(PartitionID);
    emptyKeepingSpace(ProgramID);
    emptyKeepingSpace(TitleID);
    emptyKeepingSpace(UniqueID);
    emptyKeepingSpace(TicketID);
    RegionLockout.clear();
    // Emptied, not freed: the next file's icons reuse the space.
    StreamIcon24.resize(0);
    StreamIcon48.resize(0);
    m_fileStatus = {};
}

bool TCIAInfo::LoadFromFile(const QString &FileName)
{
    Clear();
    const TitleInfo::CiaFile file(FileName);
    if (!file.isOpen() || IsFileInUse(file.descriptor()))
        return false;
    m_fileStatus = file.status();

    std::array<char, ArchiveHeaderReadSize> headerBytes;
    file.readInto(0, headerBytes.size(), headerBytes.data());
    ArchiveHeader header;
    if (!readArchiveHeader(QByteArrayView(headerBytes.data(), headerBytes.size()), header))
        return false;
    // Each section starts at the next multiple of 64 after the one before.
    const auto after = [](quint64 offset, quint64 size) { return AlignUp(addOffset(offset, size), SectionAlignment); };
    const quint64 certificateChainOffset = AlignUp(header.headerSize, SectionAlignment);
    const quint64 ticketOffset = after(certificateChainOffset, header.certificateChainSize);
    const quint64 tmdOffset = after(ticketOffset, header.ticketSize);
    const quint64 contentOffset = after(tmdOffset, header.tmdSize);
    const quint64 metaOffset = after(contentOffset, header.contentSize);

    // Ticket and TMD: one read each covers the type, the longest signature
    // and the body fields we need.
    using SignedBlock = std::array<char, SignatureTypeSize + LongestSignatureSkip + TicketBodyReadSize>;
    const auto readSigned = [&file](quint64 offset, qsizetype bodySize, SignedBlock &block) {
        const qsizetype length = SignatureTypeSize + LongestSignatureSkip + bodySize;
        file.readInto(offset, length, block.data());
        return QByteArrayView(block.data(), length);
    };
    SignedBlock ticketBlock;
    TicketFields ticket;
    if (readTicket(readSigned(ticketOffset, TicketBodyReadSize, ticketBlock), ticket))
        assignHex(TicketID, ticket.ticketId, false);
    SignedBlock tmdBlock;
    QByteArrayView tmdTitleID;
    readTmdTitleId(readSigned(tmdOffset, TmdBodyReadSize, tmdBlock), tmdTitleID);

    // Chosen on the bytes: their hex text has 16 digits and starts with
    // "0004" exactly when there are eight and the first two are 00 04.
    const auto valid = [](QByteArrayView id) { return id.size() == 8 && id[0] == 0x00 && id[1] == 0x04; };
    QByteArrayView chosen;
    if (ticket.titleId == tmdTitleID)
        chosen = ticket.titleId;
    else if (!valid(ticket.titleId) && valid(tmdTitleID))
        chosen = tmdTitleID;
    else if (valid(ticket.titleId) && !valid(tmdTitleID))
        chosen = ticket.titleId;
    if (chosen.size() == 8) {
        assignHex(TitleID, chosen, false);
        assignHex(UniqueID, chosen.sliced(4, 3), false);
    }
    IsCIA = IsValidTitleID(TitleID);

    const auto fail = [this] {
        HasNoSMDH = true;
        if (IsCIA)
            LoadDefaultIcon(StreamIcon48);
        return IsCIA;
    };

    std::array<char, NcchHeaderSize> ncchBytes;
    file.readInto(contentOffset, ncchBytes.size(), ncchBytes.data());
    NcchFields ncch;
    if (!readNcchHeader(QByteArrayView(ncchBytes.data(), ncchBytes.size()), ncch))
        return fail();
    assignHex(PartitionID, ncch.partitionId, true);
    assignHex(ProgramID, ncch.programId, true);
    ProductCode = BytesToAnsiString(ncch.productCode);
    const quint64 exeFsStart = addOffset(contentOffset, quint64(ncch.exeFsUnits) * MediaUnit);

    std::array<char, ExeFsEntryCount * ExeFsEntrySize> exeFsBytes;
    file.readInto(exeFsStart, exeFsBytes.size(), exeFsBytes.data());
    const std::optional<quint32> iconOffset = iconEntryOffset(QByteArrayView(exeFsBytes.data(), exeFsBytes.size()));

    // Read straight into place: nothing of it needs clearing first.
    std::array<char, SmdhSize> smdhBytes;
    SmdhFields smdh;
    const auto readSmdhAt = [&](quint64 offset) {
        file.readInto(offset, smdhBytes.size(), smdhBytes.data());
        return readSmdhBlock(QByteArrayView(smdhBytes.data(), smdhBytes.size()), smdh);
    };
    const bool found = (iconOffset && readSmdhAt(addOffset(addOffset(exeFsStart, ExeFsHeaderSize), *iconOffset)))
        || readSmdhAt(addOffset(metaOffset, MetaSmdhOffset));
    if (!found)
        return fail();

    SMDH_Ok = true;
    // Most titles repeat one text in many language slots; a slot whose
    // bytes equal the previous slot's shares its texts.
    const TitleEntry *previous = nullptr;
    for (int slot = TSlotTexts::FirstSlot; slot <= TSlotTexts::LastSlot; ++slot) {
        const TitleEntry &entry = smdh.titles[std::size_t(slot - TSlotTexts::FirstSlot)];
        if (previous && entry.bytes == previous->bytes) {
            assignCopy(ApplicationTitleShort[slot], ApplicationTitleShort[slot - 1]);
            assignCopy(ApplicationTitleLong[slot], ApplicationTitleLong[slot - 1]);
            assignCopy(ApplicationTitlePublisher[slot], ApplicationTitlePublisher[slot - 1]);
        } else {
            assignUnicode(ApplicationTitleShort[slot], entry.shortTitle);
            assignUnicode(ApplicationTitleLong[slot], entry.longTitle);
            assignUnicode(ApplicationTitlePublisher[slot], entry.publisher);
        }
        previous = &entry;
        AgeRatings[slot] = ageRatingText(quint8(smdh.ratings[slot - TSlotTexts::FirstSlot]));
    }
    RegionLockout = regionText(smdh.region);
    iconToBmp(smdh.icon24, SmallIconSize, StreamIcon24);
    iconToBmp(smdh.icon48, LargeIconSize, StreamIcon48);
    return IsCIA;
}

bool TCIAInfo::IsFileInUse(int descriptor)
{
    return Platform::isOpenForWritingElsewhere(descriptor);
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
    if (plain) {
        // A NUL byte is a NUL character here: trim before decoding.
        while (!bytes.isEmpty() && bytes.back() == '\0')
            bytes.chop(1);
        while (!bytes.isEmpty() && bytes.front() == '\0')
            bytes = bytes.sliced(1);
        return QString::fromLatin1(bytes);
    }
    const QString text = Platform::fromSystemCodePage(bytes.toByteArray());
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isNull())
        --end;
    qsizetype begin = 0;
    while (begin < end && text.at(begin).isNull())
        ++begin;
    return text.sliced(begin, end - begin);
}

bool TCIAInfo::IsValidTitleID(const QString &id)
{
    return id.size() == 16 && id.startsWith("0004"_L1);
}

TRGBTriple RGB565ToRGBTriple(quint16 pixel)
{
    const quint32 bgr = rgb565ToBgr(uchar(pixel & 0xFF), uchar(pixel >> 8));
    TRGBTriple triple;
    triple.blue = quint8(bgr);
    triple.green = quint8(bgr >> 8);
    triple.red = quint8(bgr >> 16);
    return triple;
}

void DecodeTiledIcon(std::span<const quint16> source, QByteArray &pixels, int Size)
{
    if (Size < 4)
        return;
    // Decoded in whole tiles, at the next multiple of 8 where Size is none,
    // then cut to Size; words the source lacks read as black.
    const qsizetype tiled = (qsizetype(Size) + 7) / 8 * 8;
    const qsizetype count = std::min(qsizetype(source.size()), qsizetype(Size) * Size);
    QByteArray words(tiled * tiled * 2, '\0');
    qToLittleEndian<quint16>(source.data(), count, words.data());
    QByteArray whole(tiled * tiled * 3 + 1, Qt::Uninitialized);
    placeWholeTiles(whole.data(), tiled, reinterpret_cast<const uchar *>(words.constData()));
    // Bottom-up: image row y is line Size - 1 - y here, tiled - 1 - y there.
    const qsizetype line = qsizetype(Size) * 3;
    const qsizetype tiledLine = tiled * 3;
    pixels.resize(line * Size);
    for (qsizetype y = 0; y < Size; ++y)
        std::memcpy(pixels.data() + (Size - 1 - y) * line, whole.constData() + (tiled - 1 - y) * tiledLine, size_t(line));
}

void SaveBitmap24ToStream(QByteArray &stream, const QByteArray &pixels, int Width, int Height)
{
    const std::array<char, BmpHeaderSize> header = bmpHeader(Width, Height);
    stream.clear();
    stream.reserve(BmpHeaderSize + pixels.size());
    stream.append(header.data(), header.size());
    stream.append(pixels);
}

void LoadDefaultIcon(QByteArray &stream)
{
    stream = DefaultIconBitmap();
}

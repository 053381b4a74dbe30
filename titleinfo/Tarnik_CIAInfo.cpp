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

TRGBTriple rgb565ToTriple(quint16 pixel)
{
    TRGBTriple triple;
    triple.blue = quint8((pixel & 0x1F) * 8);
    triple.green = quint8(((pixel & 0x7E0) >> 5) * 4);
    triple.red = quint8((pixel >> 11) * 8);
    return triple;
}

// The same conversion for the bulk of an icon: the word's low byte and its
// high byte each give their share of blue, green and red, already in
// place as the bytes of a little-endian word (blue, green, red, 0).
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

inline quint32 rgb565ToBgr(quint16 pixel)
{
    return rgb565Halves.low[pixel & 0xFF] | rgb565Halves.high[pixel >> 8];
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

// The word of a tile at column x of its top row, and the words to add for
// row y: the inverse of tilePositions.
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

// Whole 8x8 tiles from `words`, size * size little-endian RGB565 words,
// into a bottom-up buffer of size * size * 3 bytes plus one spare byte.
// Lines are written in buffer order (the bottom image row first) and each
// pixel as one 4-byte store whose fourth byte the next pixel overwrites,
// so no store reaches a finished pixel; the last one reaches the spare.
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
                qToLittleEndian(rgb565Halves.low[word[0]] | rgb565Halves.high[word[1]], pixel);
                pixel += 3;
            }
        }
    }
}

// Places `count` tiled RGB565 words (at most size * size) into a bottom-up
// buffer of size * size * 3 bytes.
template <typename WordAt>
void placeTiledPixels(char *out, qsizetype size, qsizetype count, WordAt wordAt)
{
    count = std::min(count, size * size);
    std::memset(out, 0, std::size_t(size * size * 3));
    // Byte offset of each tile position from the tile's top-left pixel.
    std::array<qsizetype, 64> offsets{};
    for (std::size_t k = 0; k < offsets.size(); ++k)
        offsets[k] = (tilePositions[k].x - tilePositions[k].y * size) * 3;
    // Sizes that are not a multiple of 8 get partial tiles at the edges.
    const qsizetype tilesPerRow = (size + 7) / 8;
    qsizetype s = 0;
    for (qsizetype tileRow = 0; tileRow < tilesPerRow; ++tileRow) {
        for (qsizetype tileColumn = 0; tileColumn < tilesPerRow; ++tileColumn) {
            const qsizetype top = 8 * tileRow;
            const qsizetype left = 8 * tileColumn;
            char *tile = out + ((size - 1 - top) * size + left) * 3;
            for (std::size_t k = 0; k < offsets.size(); ++k, ++s) {
                if (s >= count)
                    return;
                if (left + tilePositions[k].x >= size || top + tilePositions[k].y >= size)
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
// file's little-endian words into the stream. The stream keeps its
// capacity from file to file.
void iconToBmp(QByteArrayView words, int size, QByteArray &stream)
{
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
    // Title fields are mostly NUL padding: skip it eight bytes at a time.
    qsizetype used = bytes.size() / 2 * 2;
    while (used >= 8 && qFromUnaligned<quint64>(data + used - 8) == 0)
        used -= 8;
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

    quint32 headerSize = 0;
    quint32 certificateChainSize = 0;
    quint32 ticketSize = 0;
    quint32 tmdSize = 0;
    quint32 metaSize = 0;
    quint64 contentSize = 0;
    {
        std::array<char, ArchiveHeaderReadSize> header;
        file.readInto(0, header.size(), header.data());
        ByteReader reader(QByteArrayView(header.data(), header.size()));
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
    using SignedBlock = std::array<char, SignatureTypeSize + LongestSignatureSkip + TicketBodyReadSize>;
    const auto readSignedBody = [&file](quint64 offset, qsizetype bodySize, SignedBlock &block) {
        const qsizetype length = SignatureTypeSize + LongestSignatureSkip + bodySize;
        file.readInto(offset, length, block.data());
        ByteReader reader(QByteArrayView(block.data(), length));
        QByteArrayView type;
        QByteArrayView body;
        reader.readBytes(SignatureTypeSize, type);
        reader.skip(signatureSkip(qFromBigEndian<quint32>(type.data())));
        reader.readBytes(bodySize, body);
        return body;
    };
    SignedBlock ticketBlock;
    const QByteArrayView ticket = readSignedBody(ticketOffset, TicketBodyReadSize, ticketBlock);
    assignHex(TicketID, ticket.sliced(0x90, 8), false);
    const QByteArrayView ticketTitleID = ticket.sliced(0x9C, 8);
    SignedBlock tmdBlock;
    const QByteArrayView tmdTitleID = readSignedBody(tmdOffset, TmdBodyReadSize, tmdBlock).sliced(0x4C, 8);

    // Chosen on the bytes: their hex text has 16 digits and starts with
    // "0004" exactly when the first two bytes are 00 04.
    const auto valid = [](QByteArrayView id) { return id[0] == 0x00 && id[1] == 0x04; };
    QByteArrayView chosen;
    if (ticketTitleID == tmdTitleID)
        chosen = ticketTitleID;
    else if (!valid(ticketTitleID) && valid(tmdTitleID))
        chosen = tmdTitleID;
    else if (valid(ticketTitleID) && !valid(tmdTitleID))
        chosen = ticketTitleID;
    if (!chosen.isEmpty()) {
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

    std::array<char, NcchHeaderSize> ncch;
    file.readInto(contentOffset, ncch.size(), ncch.data());
    const QByteArrayView ncchView(ncch.data(), ncch.size());
    if (ncchView.sliced(0x100, 4) != "NCCH")
        return fail();
    assignHex(PartitionID, ncchView.sliced(0x108, 8), true);
    assignHex(ProgramID, ncchView.sliced(0x118, 8), true);
    ProductCode = BytesToAnsiString(ncchView.sliced(0x150, 16));
    const quint64 exeFsStart = addOffset(contentOffset, quint64(loadU32Le(ncchView.sliced(0x1A0, 4))) * MediaUnit);

    std::array<char, ExeFsEntryCount * ExeFsEntrySize> exeFs;
    file.readInto(exeFsStart, exeFs.size(), exeFs.data());
    ByteReader entries(QByteArrayView(exeFs.data(), exeFs.size()));
    bool hasIconEntry = false;
    quint32 iconOffset = 0;
    for (int i = 0; i < ExeFsEntryCount && !hasIconEntry; ++i) {
        QByteArrayView name;
        quint32 offset = 0;
        entries.readBytes(8, name);
        entries.readU32Le(offset);
        entries.skip(4);
        if (isIconEntryName(name)) {
            hasIconEntry = true;
            iconOffset = offset;
        }
    }

    // Read straight into place: nothing of it needs clearing first.
    std::array<char, SmdhSize> smdh;
    const QByteArrayView smdhView(smdh.data(), smdh.size());
    const auto readSmdhAt = [&](quint64 offset) {
        file.readInto(offset, smdh.size(), smdh.data());
        return smdhView.first(4) == "SMDH";
    };
    const bool found = (hasIconEntry && readSmdhAt(addOffset(addOffset(exeFsStart, ExeFsHeaderSize), iconOffset)))
        || readSmdhAt(addOffset(metaOffset, MetaSmdhOffset));
    if (!found)
        return fail();

    SMDH_Ok = true;
    readSmdh(smdhView);
    return IsCIA;
}

void TCIAInfo::readSmdh(QByteArrayView block)
{
    // Most titles repeat one text in many language slots; a slot whose
    // bytes equal the previous slot's shares its texts.
    QByteArrayView previous;
    for (int slot = TSlotTexts::FirstSlot; slot <= TSlotTexts::LastSlot; ++slot) {
        const QByteArrayView entry = block.sliced(0x8 + (slot - 1) * TitleEntrySize, TitleEntrySize);
        if (slot > TSlotTexts::FirstSlot && entry == previous) {
            assignCopy(ApplicationTitleShort[slot], ApplicationTitleShort[slot - 1]);
            assignCopy(ApplicationTitleLong[slot], ApplicationTitleLong[slot - 1]);
            assignCopy(ApplicationTitlePublisher[slot], ApplicationTitlePublisher[slot - 1]);
        } else {
            assignUnicode(ApplicationTitleShort[slot], entry.sliced(0x000, 0x80));
            assignUnicode(ApplicationTitleLong[slot], entry.sliced(0x080, 0x100));
            assignUnicode(ApplicationTitlePublisher[slot], entry.sliced(0x180, 0x80));
        }
        previous = entry;
        AgeRatings[slot] = ageRatingText(quint8(block[0x2008 + slot - 1]));
    }
    RegionLockout = regionText(qFromBigEndian<quint32>(block.data() + 0x2018));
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
    QString hex;
    assignHex(hex, bytes, reverse);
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

QString TCIAInfo::BytesToUnicodeString(QByteArrayView bytes)
{
    QString text;
    assignUnicode(text, bytes);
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
    const qsizetype count = qsizetype(Size) * Size;
    if (Size % 8 == 0 && qsizetype(source.size()) >= count) {
        // The same path as the reader's, from the words in file order.
        QByteArray words(count * 2, Qt::Uninitialized);
        qToLittleEndian<quint16>(source.data(), count, words.data());
        pixels.resize(count * 3 + 1);
        placeWholeTiles(pixels.data(), Size, reinterpret_cast<const uchar *>(words.constData()));
        pixels.resize(count * 3);
        return;
    }
    pixels.resize(count * 3);
    placeTiledPixels(pixels.data(), Size, qsizetype(source.size()),
                     [source](qsizetype s) { return source[std::size_t(s)]; });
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

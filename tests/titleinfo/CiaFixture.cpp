/*
 * Builds CIA files as byte images from the settings of a Cia object. layout() places the
 * certificate chain, ticket, TMD, content and meta section one after another, each on a 64-byte
 * boundary. chunks() turns every part into an offset and its bytes, in that order, with
 * extraChunks last. bytes() and write() lay the chunks down in list order, so later ones overwrite
 * earlier ones, and cut the result at truncateAt. layout(), chunks() and fileSize() each rebuild
 * the content, so no state is kept between calls.
 */
#include "titleinfo/CiaFixture.h"

#include <algorithm>
#include <limits>

#include <QFile>
#include <QtEndian>

namespace CiaFixture {
namespace {

constexpr quint64 Alignment = 64;

// Rounds up to a multiple of 64. Gives nothing when the input is empty or rounding would pass
// 2^64. Example: 0x2020 becomes 0x2040, and 0x2A40 stays as it is.
std::optional<quint64> alignUp(std::optional<quint64> value)
{
    if (!value)
        return std::nullopt;
    const quint64 padded = (*value + Alignment - 1) / Alignment * Alignment;
    if (*value > std::numeric_limits<quint64>::max() - (Alignment - 1))
        return std::nullopt;
    return padded;
}

// Gives the sum, or nothing when a is empty or the sum would pass 2^64.
std::optional<quint64> add(std::optional<quint64> a, quint64 b)
{
    if (!a || b > std::numeric_limits<quint64>::max() - *a)
        return std::nullopt;
    return *a + b;
}

// These helpers write in place and never grow the array, so it must already reach at plus the
// width.
void put16(QByteArray &bytes, qsizetype at, quint16 value) { qToLittleEndian(value, bytes.data() + at); }
void put32(QByteArray &bytes, qsizetype at, quint32 value) { qToLittleEndian(value, bytes.data() + at); }
void put64(QByteArray &bytes, qsizetype at, quint64 value) { qToLittleEndian(value, bytes.data() + at); }
void put64Be(QByteArray &bytes, qsizetype at, quint64 value) { qToBigEndian(value, bytes.data() + at); }

// Writes UTF-16 code units little-endian, cut to the room/2 units that fit. No terminator is
// written, so shorter text relies on the block already being zero.
void putText(QByteArray &bytes, qsizetype at, qsizetype room, const QString &text)
{
    const qsizetype units = std::min(text.size(), room / 2);
    for (qsizetype i = 0; i < units; ++i)
        put16(bytes, at + i * 2, text.at(i).unicode());
}

void putBytes(QByteArray &bytes, qsizetype at, qsizetype room, const QByteArray &value)
{
    std::copy_n(value.constData(), std::min(room, value.size()), bytes.data() + at);
}

} // namespace

// Bytes between the 4-byte type and the signed body. Unknown types give 0, so the body follows the
// type at once. Example: 0x10004 gives 0x13C, which puts the body at 0x140.
qsizetype signatureLength(quint32 signatureType)
{
    switch (signatureType) {
    case SignatureRsa4096Sha1:
    case SignatureRsa4096Sha256:
        return 0x200 + 0x3C;
    case SignatureRsa2048Sha1:
    case SignatureRsa2048Sha256:
        return 0x100 + 0x3C;
    case SignatureEcdsaSha1:
    case SignatureEcdsaSha256:
        return 0x3C + 0x40;
    default:
        return 0;
    }
}

Smdh Smdh::sample()
{
    Smdh smdh;
    // Every text carries its slot number from 1, so language slots can be told apart.
    for (int i = 0; i < 16; ++i) {
        smdh.shortTitles[std::size_t(i)] = QStringLiteral("Star Ranger %1").arg(i + 1);
        smdh.longTitles[std::size_t(i)] = QStringLiteral("Star Ranger 3D Quest, language %1").arg(i + 1);
        smdh.publishers[std::size_t(i)] = QStringLiteral("Sorvane Test Games");
    }
    smdh.ratings[0] = 0x8C;
    smdh.ratings[1] = 0x20;
    // Icon words follow i*37 and i*11+5, cut to 16 bits, so neighbouring pixels differ.
    for (std::size_t i = 0; i < smdh.icon24.size(); ++i)
        smdh.icon24[i] = quint16(i * 37);
    for (std::size_t i = 0; i < smdh.icon48.size(); ++i)
        smdh.icon48[i] = quint16(i * 11 + 5);
    return smdh;
}

// Layout: magic at 0, then sixteen 0x200-byte title entries from 0x8 (short title 0x80 bytes, long
// title 0x100, publisher 0x80). Ratings sit at 0x2008 and region bytes at 0x2018. The 24x24 icon
// starts at 0x2040 and the 48x48 icon at 0x24C0; its 0x1200 bytes end exactly at SmdhSize.
QByteArray Smdh::bytes() const
{
    QByteArray block(SmdhSize, '\0');
    putBytes(block, 0, 4, QByteArrayLiteral("SMDH"));
    for (std::size_t i = 0; i < 16; ++i) {
        const qsizetype entry = 0x8 + qsizetype(i) * 0x200;
        putText(block, entry, 0x80, shortTitles[i]);
        putText(block, entry + 0x80, 0x100, longTitles[i]);
        putText(block, entry + 0x180, 0x80, publishers[i]);
        block[0x2008 + qsizetype(i)] = char(ratings[i]);
    }
    for (std::size_t i = 0; i < 4; ++i)
        block[0x2018 + qsizetype(i)] = char(regionBytes[i]);
    // Longer icons are cut at 576 and 2304 words so they stay inside the block. Shorter ones leave
    // zeros.
    for (std::size_t i = 0; i < std::min<std::size_t>(icon24.size(), 576); ++i)
        put16(block, 0x2040 + qsizetype(i) * 2, icon24[i]);
    for (std::size_t i = 0; i < std::min<std::size_t>(icon48.size(), 2304); ++i)
        put16(block, 0x24C0 + qsizetype(i) * 2, icon48[i]);
    return block;
}

// Offsets count from the end of the 0x200-byte ExeFS header. The icon entry is exactly SmdhSize
// long and ends at 0x3CC0, leaving a gap before the logo at 0x3E00.
Cia::Cia()
{
    exeFsEntries = {
        {QByteArrayLiteral(".code"), 0x0, 0x400},
        {QByteArrayLiteral("banner"), 0x400, 0x200},
        {QByteArrayLiteral("icon"), 0x600, 0x36C0},
        {QByteArrayLiteral("logo"), 0x3E00, 0x200},
    };
}

// Type big-endian, then signatureLength filler bytes of 0x5A, then the body, zero-padded up to
// size. A section already longer than size is kept whole.
QByteArray Cia::signedSection(quint32 signatureType, const QByteArray &body, quint32 size) const
{
    QByteArray section(4 + signatureLength(signatureType), char(0x5A));
    qToBigEndian(signatureType, section.data());
    section += body;
    if (section.size() < qsizetype(size))
        section.append(qsizetype(size) - section.size(), '\0');
    return section;
}

QByteArray Cia::content() const
{
    const qsizetype exeFs = qsizetype(exeFsOffsetUnits) * 512;
    // The end covers the ExeFS header, every entry's data and the SMDH, rounded up to 512.
    // Defaults: the ExeFS sits at 0xA00 and the logo ends at 0xA00+0x200+0x4000 = 0x4C00, already
    // a multiple of 512.
    qsizetype end = exeFs + 0x200;
    for (const ExeFsEntry &entry : exeFsEntries)
        end = std::max(end, exeFs + 0x200 + qsizetype(entry.offset) + qsizetype(entry.size));
    // A smdhEntry outside the list, such as -1, means no SMDH goes into the content.
    const qsizetype iconAt = smdhEntry >= 0 && smdhEntry < exeFsEntries.size()
        ? exeFs + 0x200 + qsizetype(exeFsEntries.at(smdhEntry).offset)
        : -1;
    if (iconAt >= 0)
        end = std::max(end, iconAt + SmdhSize);
    end = (end + 0x1FF) / 0x200 * 0x200;

    QByteArray bytes(end, '\0');
    if (ncchMagic)
        putBytes(bytes, 0x100, 4, QByteArrayLiteral("NCCH"));
    // Sizes and the ExeFS offset are stored in 512-byte units. The ExeFS size runs from its start
    // to the content end.
    put32(bytes, 0x104, quint32(end / 512));
    put64(bytes, 0x108, partitionId);
    put64(bytes, 0x118, programId);
    putBytes(bytes, 0x150, 16, productCode);
    put32(bytes, 0x1A0, exeFsOffsetUnits);
    put32(bytes, 0x1A4, quint32((end - exeFs) / 512));
    // At most 10 header slots of 16 bytes each are written (8-byte name, offset, size). Entries
    // past 10 still count toward the content size.
    for (qsizetype i = 0; i < exeFsEntries.size() && i < 10; ++i) {
        const ExeFsEntry &entry = exeFsEntries.at(i);
        putBytes(bytes, exeFs + i * 16, 8, entry.name);
        put32(bytes, exeFs + i * 16 + 8, entry.offset);
        put32(bytes, exeFs + i * 16 + 12, entry.size);
    }
    if (iconAt >= 0)
        putBytes(bytes, iconAt, SmdhSize, exeFsSmdhOverride.value_or(smdh).bytes());
    return bytes;
}

// The first four starts come from quint32 sizes, whose sums stay far below 2^64, so their alignUp
// results are never empty. Only a huge contentSize can push the meta offset past 2^64; then
// metaFits is false and meta is 0. Defaults: chain 0x2040, ticket 0x2A40, TMD 0x2DC0, content
// 0x3900, meta 0x8500.
Layout Cia::layout() const
{
    Layout layout;
    layout.certificateChain = *alignUp(headerSize);
    layout.ticket = *alignUp(layout.certificateChain + certificateChainSize);
    layout.tmd = *alignUp(layout.ticket + ticketSize);
    layout.content = *alignUp(layout.tmd + tmdSize);
    const auto meta = alignUp(add(layout.content, contentSize.value_or(quint64(content().size()))));
    layout.metaFits = meta.has_value();
    layout.meta = meta.value_or(0);
    return layout;
}

QList<Chunk> Cia::chunks() const
{
    const Layout at = layout();
    QList<Chunk> list;

    QByteArray header(qsizetype(headerSize), '\0');
    // When headerSize is below 0x20 the array grows so every field fits, which makes the chunk
    // longer than headerSize.
    if (header.size() < 0x20)
        header.resize(0x20, '\0');
    put32(header, 0x00, headerSize);
    put32(header, 0x08, certificateChainSize);
    put32(header, 0x0C, ticketSize);
    put32(header, 0x10, tmdSize);
    put32(header, 0x14, metaSize);
    const QByteArray contentBytes = content();
    // This field follows contentSize when it is set, but the content chunk always holds the real
    // bytes, so the two can disagree.
    put64(header, 0x18, contentSize.value_or(quint64(contentBytes.size())));
    list.append({0, header});

    list.append({at.certificateChain, QByteArray(qsizetype(certificateChainSize), certificateChainFill)});

    // Body offsets count from the end of the signature block. The issuer sits at 0, the ticket ID
    // at 0x90 and the title ID at 0x9C, both big-endian.
    QByteArray ticketBody(0x164, '\0');
    putBytes(ticketBody, 0, 0x40, QByteArrayLiteral("Root-CA00000003-XS0000000c"));
    put64Be(ticketBody, 0x90, ticketId);
    put64Be(ticketBody, 0x9C, ticketTitleId);
    list.append({at.ticket, signedSection(ticketSignatureType, ticketBody, ticketSize)});

    QByteArray tmdBody(0xC4, '\0');
    putBytes(tmdBody, 0, 0x40, QByteArrayLiteral("Root-CA00000003-CP0000000b"));
    put64Be(tmdBody, 0x4C, tmdTitleId);
    list.append({at.tmd, signedSection(tmdSignatureType, tmdBody, tmdSize)});

    list.append({at.content, contentBytes});

    if (at.metaFits) {
        // The chunk is never shorter than 0x400 + SmdhSize, so it is written even when metaSize is
        // 0. Without metaSmdh it is all zeros.
        QByteArray meta(std::max<qsizetype>(qsizetype(metaSize), 0x400 + SmdhSize), '\0');
        if (metaSmdh)
            putBytes(meta, 0x400, SmdhSize, smdh.bytes());
        list.append({at.meta, meta});
    }
    // Last in the list, so bytes() and write() let these overwrite the parts.
    list.append(extraChunks);
    return list;
}

// End of the farthest chunk, capped at truncateAt when that is set.
quint64 Cia::fileSize() const
{
    quint64 end = 0;
    for (const Chunk &chunk : chunks())
        end = std::max(end, chunk.offset + quint64(chunk.bytes.size()));
    return truncateAt ? std::min(end, *truncateAt) : end;
}

QByteArray Cia::bytes() const
{
    const quint64 size = fileSize();
    Q_ASSERT(size < (quint64(1) << 28));
    QByteArray file(qsizetype(size), '\0');
    for (const Chunk &chunk : chunks()) {
        // Chunks starting at or past the cut are dropped, and the others are clipped to the bytes
        // left.
        if (chunk.offset >= size)
            continue;
        const qsizetype room = qsizetype(size - chunk.offset);
        putBytes(file, qsizetype(chunk.offset), room, chunk.bytes);
    }
    return file;
}

// Writes the chunks in list order by seeking, then resizes to fileSize, which cuts anything
// written past truncateAt. Returns false at the first failure, leaving a partly written file.
bool Cia::write(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const Chunk &chunk : chunks()) {
        if (!file.seek(qint64(chunk.offset)) || file.write(chunk.bytes) != chunk.bytes.size())
            return false;
    }
    return file.resize(qint64(fileSize()));
}

} // namespace CiaFixture

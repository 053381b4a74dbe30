#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

// Writes CIA files byte by byte for tests. The defaults give a file shaped
// like a real one: archive header 0x2020 bytes, certificate chain 0xA00,
// ticket 0x350 and TMD 0xB34 (both signed with type 0x10004), one NCCH
// content whose ExeFS holds an "icon" file, and a meta section of 0x3AC0
// bytes with the same SMDH at 0x400. Every part can be changed.
namespace CiaFixture {

constexpr quint32 SignatureRsa4096Sha1 = 0x10000;
constexpr quint32 SignatureRsa2048Sha1 = 0x10001;
constexpr quint32 SignatureEcdsaSha1 = 0x10002;
constexpr quint32 SignatureRsa4096Sha256 = 0x10003;
constexpr quint32 SignatureRsa2048Sha256 = 0x10004;
constexpr quint32 SignatureEcdsaSha256 = 0x10005;

constexpr qsizetype SmdhSize = 0x36C0;

// Length of the signature and its padding that follows a signature type.
qsizetype signatureLength(quint32 signatureType);

struct Smdh
{
    // Index 0 is language slot 1 (and rating-board slot 1).
    std::array<QString, 16> shortTitles;
    std::array<QString, 16> longTitles;
    std::array<QString, 16> publishers;
    std::array<quint8, 16> ratings{};
    std::array<quint8, 4> regionBytes{0xFF, 0xFF, 0xFF, 0x7F};
    std::vector<quint16> icon24 = std::vector<quint16>(24 * 24, 0);
    std::vector<quint16> icon48 = std::vector<quint16>(48 * 48, 0);

    // English titles in every slot, a few ratings, region free.
    static Smdh sample();
    QByteArray bytes() const;
};

struct ExeFsEntry
{
    QByteArray name; // up to 8 bytes
    quint32 offset = 0;
    quint32 size = 0;
};

struct Chunk
{
    quint64 offset = 0;
    QByteArray bytes;
};

struct Layout
{
    quint64 certificateChain = 0;
    quint64 ticket = 0;
    quint64 tmd = 0;
    quint64 content = 0;
    quint64 meta = 0;
    bool metaFits = true; // false when the meta offset would pass 2^64
};

class Cia final
{
public:
    Cia();

    // Archive header.
    quint32 headerSize = 0x2020;
    quint32 certificateChainSize = 0xA00;
    quint32 ticketSize = 0x350;
    quint32 tmdSize = 0xB34;
    quint32 metaSize = 0x3AC0;
    std::optional<quint64> contentSize; // default: the content's real length
    char certificateChainFill = char(0xA5);

    // Ticket and TMD.
    quint32 ticketSignatureType = SignatureRsa2048Sha256;
    quint32 tmdSignatureType = SignatureRsa2048Sha256;
    quint64 ticketTitleId = 0x0004000000123400;
    quint64 tmdTitleId = 0x0004000000123400;
    quint64 ticketId = 0x0123456789ABCDEF;

    // NCCH header of the first content.
    bool ncchMagic = true;
    quint64 partitionId = 0x0004000000123400;
    quint64 programId = 0x0004000000123400;
    QByteArray productCode = QByteArrayLiteral("CTR-P-ABCE");
    quint32 exeFsOffsetUnits = 5; // in 512-byte units from the NCCH start

    // ExeFS: the entries of its header (.code, banner, icon, logo); the
    // SMDH goes into the data of entry number smdhEntry (-1: nowhere).
    QList<ExeFsEntry> exeFsEntries;
    qsizetype smdhEntry = 2;

    // Meta section with its SMDH at 0x400.
    bool metaSmdh = true;

    Smdh smdh = Smdh::sample();
    std::optional<Smdh> exeFsSmdhOverride; // default: the same as smdh

    // Bytes written last, over whatever lies there.
    QList<Chunk> extraChunks;
    std::optional<quint64> truncateAt;

    Layout layout() const;
    quint64 fileSize() const;
    QList<Chunk> chunks() const;
    // The whole file in memory; only for files of sensible size.
    QByteArray bytes() const;
    // Holes between chunks stay sparse on disk.
    bool write(const QString &path) const;

private:
    QByteArray signedSection(quint32 signatureType, const QByteArray &body, quint32 size) const;
    QByteArray content() const;
};

} // namespace CiaFixture

/*
 * Builds the seed list. Every seed starts from a fresh default Cia and applies one change, so
 * changes never carry over between seeds.
 */
#include "titleinfo/CiaSeeds.h"

using namespace Qt::Literals::StringLiterals;

namespace CiaFixture {

QList<NamedCia> seedFiles()
{
    QList<NamedCia> seeds;
    const auto add = [&seeds](const QString &name, const auto &change) {
        Cia cia;
        change(cia);
        seeds.append({name, cia});
    };
    add(u"real-shaped"_s, [](Cia &) {});
    add(u"ticket-ecdsa-tmd-rsa4096"_s, [](Cia &c) {
        c.ticketSignatureType = SignatureEcdsaSha256;
        c.tmdSignatureType = SignatureRsa4096Sha1;
    });
    add(u"unknown-signature-types"_s, [](Cia &c) {
        // signatureLength knows neither type, so each body follows its type directly.
        c.ticketSignatureType = 0x00020001;
        c.tmdSignatureType = 0;
    });
    add(u"no-ncch-magic"_s, [](Cia &c) { c.ncchMagic = false; });
    // The SMDH still goes into entry 2, because smdhEntry picks a position, not a name.
    add(u"upper-case-icon-entry"_s, [](Cia &c) { c.exeFsEntries[2].name = "ICON"; });
    // No entry is named icon and no ExeFS SMDH is written, so only the meta section has one.
    add(u"meta-smdh-only"_s, [](Cia &c) {
        c.exeFsEntries[2].name = "icn";
        c.smdhEntry = -1;
    });
    add(u"no-smdh"_s, [](Cia &c) {
        c.smdhEntry = -1;
        c.metaSmdh = false;
    });
    add(u"different-title-ids"_s, [](Cia &c) { c.tmdTitleId = 0x0004000000567800; });
    // Title IDs without the 0004 prefix.
    add(u"invalid-title-ids"_s, [](Cia &c) { c.ticketTitleId = c.tmdTitleId = 0x1234567890ABCDEF; });
    // 0xC00 is the ExeFS at 0xA00 plus its 0x200 header. Adding 0x2100 lands 0x1B00 bytes into the
    // icon SMDH, which starts 0x600 into the ExeFS data.
    add(u"truncated-in-smdh"_s, [](Cia &c) { c.truncateAt = c.layout().content + 0xC00 + 0x2100; });
    // Packed layout: chain and ticket both at 0x40, TMD at 0x280, content at 0x4C0, and the ExeFS
    // right after the 0x200 NCCH header. A zero meta chunk is still written.
    add(u"compact-layout"_s, [](Cia &c) {
        c.headerSize = 0x20;
        c.certificateChainSize = 0;
        c.ticketSize = 0x240;
        c.tmdSize = 0x240;
        c.ticketSignatureType = c.tmdSignatureType = SignatureEcdsaSha256;
        c.exeFsOffsetUnits = 1;
        c.exeFsEntries = {{QByteArrayLiteral("icon"), 0, 0x36C0}};
        c.smdhEntry = 0;
        c.metaSmdh = false;
        c.metaSize = 0;
    });
    add(u"chinese-titles-and-ratings"_s, [](Cia &c) {
        c.smdh.shortTitles[6] = u"星际游侠"_s;
        c.smdh.longTitles[11] = u"星際遊俠 3D"_s;
        c.smdh.ratings = {0x20, 0x40, 0x80, 0x8C, 0xA0, 0, 0xFF, 0x81, 0x92, 0x86, 0x8F, 0x90, 1, 2, 3, 4};
        c.smdh.regionBytes = {0x0C, 0, 0, 0};
        c.productCode = QByteArray("\xD6\xD0-A\0\0B", 7);
    });
    return seeds;
}

} // namespace CiaFixture

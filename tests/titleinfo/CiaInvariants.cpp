/*
 * Checks a TCIAInfo after a load against fixed rules. Returns the text of the first rule that
 * fails, or an empty string.
 */
#include "titleinfo/CiaInvariants.h"

#include "titleinfo/Tarnik_CIAInfo.h"

using namespace Qt::Literals::StringLiterals;

namespace CiaFixture {

QString invariantViolation(const TCIAInfo &info, bool result, quint64 bytesRequested)
{
    if (result != info.IsCIA)
        return u"result differs from IsCIA"_s;
    if (info.IsCIA && (info.TitleID.size() != 16 || !info.TitleID.startsWith("0004"_L1)))
        return u"IsCIA with title ID "_s + info.TitleID;
    // The unique ID is characters 8 to 13 of the title ID, so 0004000000123400 gives 001234.
    if (!info.TitleID.isEmpty() && (info.TitleID.size() != 16 || info.UniqueID != info.TitleID.mid(8, 6)))
        return u"bad unique ID"_s;
    if (info.TicketID.size() != 16)
        return u"bad ticket ID"_s;
    if (info.SMDH_Ok == info.HasNoSMDH)
        return u"SMDH_Ok and HasNoSMDH agree"_s;
    const qsizetype small = info.StreamIcon24.size();
    const qsizetype large = info.StreamIcon48.size();
    // BMP file sizes: 54 header bytes plus 1728 or 6912 pixel bytes for the 24x24 and 48x48 icons.
    if (info.SMDH_Ok && (small != 1782 || large != 6966))
        return u"icon sizes %1 and %2"_s.arg(small).arg(large);
    // Without an SMDH, a CIA carries only the 6968-byte fallback icon in the large slot, and a
    // non-CIA carries none.
    if (info.HasNoSMDH && (small != 0 || large != (info.IsCIA ? 6968 : 0)))
        return u"fallback icon sizes %1 and %2"_s.arg(small).arg(large);
    if (info.HasNoSMDH && (!info.ApplicationTitleShort[1].isEmpty() || !info.RegionLockout.isEmpty()))
        return u"texts without SMDH"_s;
    for (const QString &title : info.ApplicationTitleLong) {
        // 0x80 characters fill the 0x100-byte long title field.
        if (title.size() > 0x80)
            return u"long title longer than its field"_s;
    }
    // A whole load must read less than 64 KiB.
    if (bytesRequested >= 64 * 1024)
        return u"read %1 bytes"_s.arg(bytesRequested);
    return {};
}

} // namespace CiaFixture

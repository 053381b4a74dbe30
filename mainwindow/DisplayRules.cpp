/*
 * Decides which texts of a title's data fill one file-list row. titleRule and ageRule turn the
 * radio choice and combo index into a slot of the title data: either the user's slot, or a slot
 * fixed by the region lock that falls back to the first filled slot. sourceRule picks between the
 * file's text and the release list's text. shownTexts runs all three rules for one row.
 */
#include "mainwindow/DisplayRules.h"

#include <QStringView>

#include "mainwindow/ReleaseList.h"
#include "titleinfo/Tarnik_CIAInfo.h"

using namespace Qt::Literals::StringLiterals;

namespace DisplayRules {

namespace {

constexpr int LanguageCount = 12;
// Rating-board combo index i reads AgeRatings[RatingBoardSlots[i]], so index 2 gives slot 4.
constexpr int RatingBoardSlots[] = {1, 2, 4, 5, 7, 8, 9, 10, 11};

// Title slot and age-rating slot of each locked region; China has no
// rating board of its own (0).
struct RegionSlots
{
    QStringView region;
    int titleSlot;
    int ageSlot;
};
constexpr RegionSlots LockedRegions[] = {
    {u"Japan", 1, 1},  {u"North America", 2, 2}, {u"Europe", 2, 5},    {u"China", 7, 0},
    {u"Korea", 8, 10}, {u"Taiwan", 12, 11},      {u"Australia", 2, 9},
};

// Any other region text ("Region Free", empty) falls to the preference of
// the radio button: English and ESRB, or Japanese and CERO.
constexpr RegionSlots EnglishDefault = {u"", 2, 2};
constexpr RegionSlots JapaneseDefault = {u"", 1, 1};

// The match is exact and letter-case sensitive. For example, "Korea" gives title slot 8 and age
// slot 10.
const RegionSlots &slotsForRegion(const QString &region, Choice choice)
{
    for (const RegionSlots &entry : LockedRegions) {
        if (entry.region == region)
            return entry;
    }
    return choice == Choice::AutoJpn ? JapaneseDefault : EnglishDefault;
}

TitleTexts slotTexts(const TCIAInfo &info, int slot)
{
    return {info.ApplicationTitleLong[slot], info.ApplicationTitleShort[slot],
            info.ApplicationTitlePublisher[slot]};
}

} // namespace

int languageSlot(int comboIndex)
{
    // Combo index 0 gives slot 1 and 11 gives 12. A negative index, or 12 and up, gives 0, which
    // the rules read as nothing chosen.
    return comboIndex >= 0 && comboIndex < LanguageCount ? comboIndex + 1 : 0;
}

int ratingBoardSlot(int comboIndex)
{
    if (comboIndex < 0 || comboIndex >= int(std::size(RatingBoardSlots)))
        return 0;
    return RatingBoardSlots[comboIndex];
}

TitleTexts titleRule(const TCIAInfo &info, Choice choice, int userIndex)
{
    switch (choice) {
    case Choice::User: {
        const int slot = languageSlot(userIndex);
        // Slot 0 gives all-empty texts rather than reading the title arrays.
        return slot == 0 ? TitleTexts{} : slotTexts(info, slot);
    }
    case Choice::AutoEng:
    case Choice::AutoJpn: {
        TitleTexts texts = slotTexts(info, slotsForRegion(info.RegionLockout, choice).titleSlot);
        // Only the short title is tested. A region slot with a short title is kept even when its
        // long title or publisher is empty.
        if (!texts.shortTitle.isEmpty())
            return texts;
        // The first slot with a short title gives all three texts, so that
        // titles and publisher stay of one language.
        for (int slot = TSlotTexts::FirstSlot; slot <= TSlotTexts::LastSlot; ++slot) {
            if (!info.ApplicationTitleShort[slot].isEmpty())
                return slotTexts(info, slot);
        }
        // No slot has a short title, so the region slot's texts are returned, with their short
        // title empty.
        return texts;
    }
    case Choice::None:
        break;
    }
    return {};
}

QString ageRule(const TCIAInfo &info, Choice choice, int userIndex)
{
    switch (choice) {
    case Choice::User: {
        const int slot = ratingBoardSlot(userIndex);
        return slot == 0 ? QString() : info.AgeRatings[slot];
    }
    case Choice::AutoEng:
    case Choice::AutoJpn: {
        const int slot = slotsForRegion(info.RegionLockout, choice).ageSlot;
        // China's age slot is 0, so it always skips to the first non-empty entry of AgeRatings in
        // array order.
        if (slot != 0 && !info.AgeRatings[slot].isEmpty())
            return info.AgeRatings[slot];
        for (const QString &rating : info.AgeRatings) {
            if (!rating.isEmpty())
                return rating;
        }
        return {};
    }
    case Choice::None:
        break;
    }
    return {};
}

QString sourceRule(Source source, const QString &fileText, const QString &releaseText)
{
    switch (source) {
    case Source::ReadData:
        // ReadData prefers the file's text and falls back to the release list; ExternalData does
        // the reverse. Both empty gives empty.
        return fileText.isEmpty() ? releaseText : fileText;
    case Source::ExternalData:
        return releaseText.isEmpty() ? fileText : releaseText;
    case Source::None:
        break;
    }
    return {};
}

ShownTexts shownTexts(const TCIAInfo &info, const ReleaseEntry &release, const Options &options)
{
    const TitleTexts titles = titleRule(info, options.title, options.titleUserIndex);
    const Source source = options.source;
    // The age text does not pass through sourceRule, so the source option never changes it.
    return {sourceRule(source, info.ProductCode, release.serial),
            sourceRule(source, titles.longTitle, release.releaseName),
            sourceRule(source, titles.shortTitle, release.name),
            sourceRule(source, titles.publisher, release.publisher),
            sourceRule(source, info.RegionLockout, release.region),
            ageRule(info, options.age, options.ageUserIndex)};
}

} // namespace DisplayRules

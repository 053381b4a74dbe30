#pragma once

#include <QString>

class TCIAInfo;
struct ReleaseEntry;

// Which texts of a title the file list shows: the language slot for the
// titles and publisher, the rating board for the age, and whether the file
// or the release list wins where both have a text.
namespace DisplayRules {

// The radio button selected in a title or age option group. None only comes
// from a hand-edited settings file.
enum class Choice { AutoEng, AutoJpn, User, None };
enum class Source { ReadData, ExternalData, None };

// The state of the option controls when a row is loaded.
struct Options
{
    Choice title = Choice::AutoEng;
    int titleUserIndex = 0; // index of the language combo box
    Choice age = Choice::AutoEng;
    int ageUserIndex = 0; // index of the rating-board combo box
    Source source = Source::ReadData;
};

struct TitleTexts
{
    QString longTitle;
    QString shortTitle;
    QString publisher;
};

// The texts the display rules decide: Product Code, both titles, publisher,
// region lock and age rating.
struct ShownTexts
{
    QString productCode;
    QString longTitle;
    QString shortTitle;
    QString publisher;
    QString region;
    QString age;
};

// Title slot 1..16 for a language combo index, or 0 outside the list.
int languageSlot(int comboIndex);
// Age-rating slot for a rating-board combo index, or 0 outside the list.
int ratingBoardSlot(int comboIndex);

TitleTexts titleRule(const TCIAInfo &info, Choice choice, int userIndex);
QString ageRule(const TCIAInfo &info, Choice choice, int userIndex);
QString sourceRule(Source source, const QString &fileText, const QString &releaseText);

// All three rules for one row.
ShownTexts shownTexts(const TCIAInfo &info, const ReleaseEntry &release, const Options &options);

} // namespace DisplayRules

/*
 * Generates title lists and lookup titles for the tests and benchmarks, each built from a
 * caller-supplied seed or std::mt19937, so the same seed reproduces the same output. realisticList
 * writes lines of an English title, a region in parentheses, ".cia ", a Chinese name and sometimes
 * a tag, and keeps each line's title in a parallel list that titlesFor then samples. tightCase
 * instead joins short, overlapping pieces with glue that includes NUL, tabs and line breaks, and
 * when it has lines it cuts its title from one of them about half the time. Every helper draws
 * from the shared generator in a fixed order, so reordering or adding any draw changes every
 * seeded result.
 */
#include "CNNameLists.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace CNNameLists {

namespace {

const QStringList EnglishWords = {
    u"Super"_s, u"3D"_s, u"The"_s, u"of"_s, u"Mario"_s, u"Pokemon"_s, u"Legend"_s, u"LEGO"_s, u"Adventure"_s,
    u"World"_s, u"Party"_s, u"Kart"_s, u"Star"_s, u"Dragon"_s, u"Quest"_s, u"and"_s, u"Puzzle"_s, u"Racing"_s,
    u"Monster"_s, u"Hunter"_s, u"Island"_s, u"Ocean"_s, u"Castle"_s, u"Hero"_s, u"Tennis"_s, u"Golf"_s,
    u"Farm"_s, u"Story"_s, u"Pilot"_s, u"Wings"_s, u"Garden"_s, u"League"_s, u"Battle"_s, u"Ranger"_s,
    u"Sonic"_s, u"Kirby"_s, u"Zelda"_s, u"Yoshi"_s, u"Metroid"_s, u"Fire"_s, u"Emblem"_s, u"Animal"_s,
    u"Crossing"_s, u"Luigi"_s, u"Mansion"_s, u"Donkey"_s, u"Kong"_s, u"Country"_s, u"Returns"_s, u"Smash"_s,
    u"Bros"_s, u"Ultimate"_s, u"Edition"_s, u"Deluxe"_s, u"Collection"_s, u"Classic"_s, u"Tales"_s,
    u"Shadow"_s, u"Knight"_s, u"Ninja"_s, u"Dream"_s, u"Team"_s, u"Rush"_s, u"Force"_s, u"Galaxy"_s,
    u"Planet"_s, u"Space"_s, u"Rescue"_s, u"Pets"_s, u"Dogs"_s, u"Cats"_s, u"Horse"_s, u"Riding"_s,
    u"Soccer"_s, u"Football"_s, u"Baseball"_s, u"Fishing"_s, u"Cooking"_s, u"Mama"_s, u"Brain"_s,
    u"Training"_s, u"Picross"_s, u"Tetris"_s, u"Block"_s, u"Builder"_s, u"City"_s, u"Street"_s, u"Fighter"_s,
    u"Mystery"_s, u"Detective"_s, u"Professor"_s, u"Layton"_s, u"Ace"_s, u"Attorney"_s, u"Phoenix"_s,
    u"Wright"_s, u"Bravely"_s, u"Default"_s, u"Second"_s, u"Final"_s, u"Fantasy"_s, u"Theatrhythm"_s,
    u"Kingdom"_s, u"Hearts"_s, u"Drop"_s, u"Distance"_s, u"Shin"_s, u"Megami"_s, u"Tensei"_s, u"Devil"_s,
    u"Survivor"_s, u"Etrian"_s, u"Odyssey"_s, u"Persona"_s, u"Xenoblade"_s, u"Chronicles"_s, u"Resident"_s,
    u"Evil"_s, u"Revelations"_s, u"Mercenaries"_s, u"Lost"_s, u"Ghost"_s, u"Trick"_s, u"Time"_s,
    u"Travelers"_s, u"Ever"_s, u"Oasis"_s, u"Pushmo"_s, u"Crashmo"_s, u"BoxBoy"_s, u"Chibi"_s, u"Robo"_s,
    u"Zip"_s, u"Lash"_s, u"Rhythm"_s, u"Heaven"_s, u"Nintendogs"_s, u"Style"_s, u"Boutique"_s, u"Tomodachi"_s,
    u"Life"_s, u"Miitopia"_s, u"Paper"_s, u"Sticker"_s, u"Sun"_s, u"Moon"_s, u"Alpha"_s, u"Sapphire"_s,
    u"Omega"_s, u"Ruby"_s, u"Dungeon"_s, u"Gates"_s, u"Infinity"_s, u"Rumble"_s, u"Blast"_s, u"Art"_s,
    u"Academy"_s, u"Steel"_s, u"Diver"_s, u"Sub"_s, u"Wars"_s, u"Pilotwings"_s, u"Resort"_s, u"Nano"_s,
    u"Assault"_s, u"Crush"_s, u"Dillon"_s, u"Rolling"_s, u"Western"_s, u"Gunman"_s, u"Clash"_s, u"Code"_s,
    u"Name"_s, u"Steam"_s, u"Hey"_s, u"Pikmin"_s, u"Captain"_s, u"Toad"_s, u"Treasure"_s, u"Tracker"_s,
    u"Wario"_s, u"Ware"_s, u"Gold"_s, u"Warioware"_s, u"Kid"_s, u"Icarus"_s, u"Uprising"_s, u"Triple"_s,
    u"Epic"_s, u"Yarn"_s, u"Robobot"_s, u"Frontier"_s, u"Generations"_s, u"Stories"_s, u"Ultra"_s,
    u"Orbital"_s, u"Beyblade"_s, u"Digimon"_s, u"Yokai"_s, u"Watch"_s, u"Inazuma"_s, u"Eleven"_s,
    u"Harvest"_s, u"Skytree"_s, u"Village"_s, u"Rune"_s, u"Factory"_s, u"Disney"_s, u"Magical"_s, u"Frozen"_s,
    u"Olaf"_s, u"Cars"_s, u"Toy"_s, u"Minecraft"_s, u"Skylanders"_s, u"Spyro"_s, u"Crash"_s, u"Bandicoot"_s,
    u"Rayman"_s, u"Origins"_s, u"Raving"_s, u"Rabbids"_s, u"Ubisoft"_s, u"Cubic"_s, u"Gaiden"_s, u"Razor"_s,
    u"Edge"_s, u"Dead"_s, u"Alive"_s, u"Dimensions"_s,
};

const QStringList ChineseCharacters = {
    u"超"_s, u"级"_s, u"马"_s, u"里"_s, u"奥"_s, u"宝"_s, u"可"_s, u"梦"_s, u"传"_s, u"说"_s, u"乐"_s, u"高"_s, u"冒"_s,
    u"险"_s, u"世"_s, u"界"_s, u"派"_s, u"对"_s, u"赛"_s, u"车"_s, u"星"_s, u"际"_s, u"龙"_s, u"任"_s, u"务"_s, u"谜"_s,
    u"题"_s, u"怪"_s, u"物"_s, u"猎"_s, u"人"_s, u"岛"_s, u"海"_s, u"洋"_s, u"城"_s, u"堡"_s, u"英"_s, u"雄"_s, u"网"_s,
    u"球"_s, u"农"_s, u"场"_s, u"故"_s, u"事"_s, u"飞"_s, u"行"_s, u"翼"_s, u"花"_s, u"园"_s, u"联"_s, u"盟"_s, u"战"_s,
    u"斗"_s, u"游"_s, u"侠"_s, u"索"_s, u"尼"_s, u"克"_s, u"卡"_s, u"比"_s, u"塞"_s, u"尔"_s, u"达"_s, u"耀"_s, u"西"_s,
    u"银"_s, u"河"_s, u"火"_s, u"纹"_s, u"章"_s, u"动"_s, u"森"_s, u"友"_s, u"会"_s, u"路"_s, u"易"_s, u"鬼"_s, u"屋"_s,
    u"大"_s, u"金"_s, u"刚"_s, u"国"_s, u"度"_s, u"回"_s, u"归"_s, u"乱"_s, u"兄"_s, u"弟"_s, u"终"_s, u"极"_s, u"版"_s,
    u"豪"_s, u"华"_s, u"合"_s, u"集"_s, u"经"_s, u"典"_s, u"影"_s, u"骑"_s, u"士"_s, u"忍"_s, u"者"_s, u"想"_s, u"队"_s,
    u"冲"_s, u"刺"_s, u"力"_s, u"量"_s,
};

const QStringList Regions = {u"USA"_s, u"Europe"_s, u"Japan"_s, u"China"_s, u"Taiwan"_s, u"Korea"_s,
                             u"USA, Europe"_s, u"Australia"_s};

const QStringList Tags = {u"(美版)"_s, u"欧版"_s, u"(日版)"_s, u"(全区版)"_s, u"港台"_s, u"(中文版)"_s};

// Index into a list of n entries, index k about as often as 1 / (k + 5):
// the first word is in about one common title word of twenty.
qsizetype skewedIndex(std::mt19937 &random, qsizetype n)
{
    constexpr double shift = 5.0;
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    // Inverse CDF of a density proportional to 1 / (x + 5) on [0, n): for n = 15 the base is 4, so
    // u = 0 gives 0, u = 0.5 gives 5·2 − 5 = 5, and u near 1 approaches 15; the min clamps any
    // rounding to the last index.
    const double x = shift * std::pow((double(n) + shift) / shift, u) - shift;
    return std::min(n - 1, qsizetype(x));
}

qsizetype uniformIndex(std::mt19937 &random, qsizetype n)
{
    // Both bounds are inclusive, so n must be at least 1.
    return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
}

template <typename List>
const auto &pick(std::mt19937 &random, const List &list)
{
    // Uses uniformIndex, so the list must not be empty; the result refers into the list.
    return list.at(uniformIndex(random, list.size()));
}

const QStringList Syllables = {
    u"ka"_s, u"ri"_s, u"to"_s, u"mo"_s, u"ne"_s, u"sa"_s, u"lu"_s, u"bo"_s, u"zen"_s, u"dra"_s, u"gor"_s, u"vi"_s,
    u"pe"_s, u"ta"_s, u"shi"_s, u"ro"_s, u"ma"_s, u"ki"_s, u"no"_s, u"ru"_s, u"da"_s, u"gi"_s, u"fa"_s, u"le"_s,
};

// A made-up name: most words of real titles are rare.
QString rareWord(std::mt19937 &random)
{
    QString word;
    // Two or three syllables.
    const int syllables = 2 + int(uniformIndex(random, 2));
    for (int i = 0; i < syllables; ++i)
        word += pick(random, Syllables);
    // Never empty here, since at least two syllables were appended.
    word[0] = word.at(0).toUpper();
    return word;
}

QString englishTitle(std::mt19937 &random)
{
    // One to five words, each taken with even odds from the skewed common list or made up by
    // rareWord.
    const int words = 1 + int(uniformIndex(random, 5));
    QString title;
    for (int w = 0; w < words; ++w) {
        if (w > 0)
            title += (w == 2 && uniformIndex(random, 8) == 0) ? u": "_s : u" "_s;
        title += uniformIndex(random, 2) == 0 ? EnglishWords.at(skewedIndex(random, EnglishWords.size()))
                                              : rareWord(random);
    }
    // One title in ten gets a number from 2 to 7, and another one in ten gets " 3D".
    switch (uniformIndex(random, 10)) {
    case 0:
        title += u' ' + QString::number(2 + uniformIndex(random, 6));
        break;
    case 1:
        title += u" 3D"_s;
        break;
    default:
        break;
    }
    return title;
}

QString chineseName(std::mt19937 &random)
{
    QString name;
    // Two to eight characters; one name in six ends in "3D" with no space.
    const int length = 2 + int(uniformIndex(random, 7));
    for (int i = 0; i < length; ++i)
        name += pick(random, ChineseCharacters);
    if (uniformIndex(random, 6) == 0)
        name += u"3D"_s;
    return name;
}

} // namespace

RealisticList realisticList(int lineCount, quint32 seed)
{
    // The same lineCount and seed give the same list.
    std::mt19937 random(seed);
    RealisticList list;
    list.lines.reserve(lineCount);
    list.englishTitles.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i) {
        const QString title = englishTitle(random);
        // For example "Super Kart (Japan).cia 超级".
        QString line = title + u" ("_s + pick(random, Regions) + u").cia "_s + chineseName(random);
        if (uniformIndex(random, 3) == 0)
            line += pick(random, Tags);
        // englishTitles[i] is always the title of lines[i].
        list.englishTitles.append(title);
        list.lines.append(line);
    }
    return list;
}

QStringList titlesFor(const RealisticList &list, int count, quint32 seed)
{
    std::mt19937 random(seed);
    QStringList titles;
    titles.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Entries 4, 9, 14 and so on start with "Unknown ", a word that neither EnglishWords nor
        // the syllables can form.
        if (i % 5 == 4)
            titles.append(u"Unknown "_s + englishTitle(random));
        else
            titles.append(pick(random, list.englishTitles));
    }
    return titles;
}

namespace {

// Pieces that make up both the lines and the titles of a tight case.
const QStringList TightPieces = {
    u"a"_s, u"aa"_s, u"aaa"_s, u"ab"_s, u"aba"_s, u"abab"_s, u"b"_s, u"Star"_s, u"Stars"_s, u"art"_s,
    u"Kart"_s, u"Party"_s, u"3D"_s, u"3"_s, u"2"_s, u"7"_s, u"-"_s, u"中"_s, u"星"_s, u"际"_s, u"ab中cd"_s,
    u"星际"_s, u"中中"_s, u"美版"_s, u"欧版"_s, u"全区版"_s, u"港台"_s, u"Z"_s, u"ZZ"_s, u"abcab"_s,
    u"cd"_s, u"星3D"_s, u"3D星"_s, u"Kart中7"_s,
};

// Repeated entries weight the draw: three of the eighteen are single spaces.
const QStringList LineGlue = {
    u" "_s, u" "_s, u" "_s, u""_s, u""_s, u"("_s, u")"_s, u".cia "_s, u".CIA "_s, u".Cia"_s, u"'"_s,
    u"\""_s, u":"_s, u" - "_s, QString(QChar(0)), u"\t"_s, u"x"_s, u"中"_s,
};

const QStringList TitleGlue = {
    u" "_s, u" "_s, u" "_s, u" "_s, u""_s, u""_s, u"  "_s, u"\r\n"_s, u"\n"_s, u"\r"_s, u":"_s, u"'"_s,
    u"\""_s, u"("_s, u")"_s, u"\t"_s, QString(QChar(0)), u"\x01"_s, u"x"_s,
};

QString tightText(std::mt19937 &random, int pieces, const QStringList &glue)
{
    QString text;
    for (int i = 0; i < pieces; ++i) {
        text += pick(random, TightPieces);
        // Glue always goes between pieces, and one time in four it also follows the last piece.
        if (i + 1 < pieces || uniformIndex(random, 4) == 0)
            text += pick(random, glue);
    }
    return text;
}

} // namespace

TightCase tightCase(std::mt19937 &random)
{
    TightCase c;
    // Zero to eleven lines, so an empty list is a case in its own right.
    const int lines = int(uniformIndex(random, 12));
    for (int i = 0; i < lines; ++i) {
        // A repeat is drawn only once a line exists, one time in ten.
        if (!c.lines.isEmpty() && uniformIndex(random, 10) == 0)
            c.lines.append(pick(random, c.lines)); // the same line twice
        else
            c.lines.append(tightText(random, 1 + int(uniformIndex(random, 6)), LineGlue));
    }
    // Half the titles are taken from a line, so that they find something.
    if (!c.lines.isEmpty() && uniformIndex(random, 2) == 0) {
        const QString &line = pick(random, c.lines);
        // from lies in [0, size] and the length in [0, size − from], so mid stays in range; for
        // example "abab" with from = 4 gives an empty title.
        const qsizetype from = uniformIndex(random, line.size() + 1);
        c.title = line.mid(from, uniformIndex(random, line.size() - from + 1));
        // One time in three the cut is extended with glue and a piece, so the title may reach
        // beyond the line.
        if (uniformIndex(random, 3) == 0)
            c.title += pick(random, TitleGlue) + pick(random, TightPieces);
    } else {
        // Otherwise one to five pieces joined by TitleGlue, built without reference to any line.
        c.title = tightText(random, 1 + int(uniformIndex(random, 5)), TitleGlue);
    }
    return c;
}

} // namespace CNNameLists

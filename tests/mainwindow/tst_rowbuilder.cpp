/*
 * Checks the helpers that turn a CIA's parsed info into a file-list row. These cover locale date
 * and time separators, file time formatting, the full row of cell texts, the choice and fitting of
 * the row icon, the Chinese name list reader, loading a batch context from the program folder, and
 * fixed message texts. The Western system code page is set for the whole run and reset to 0
 * afterwards. Icons are told apart by their centre pixel: green for the file's own BMP, red for a
 * cover picture.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"
#include "mainwindow/FileListRowBuilder.h"
#include "platform/SystemCodePage.h"
#include "titleinfo/ReferenceIcon.h"
#include "titleinfo/Tarnik_CIAInfo.h"

using namespace Qt::Literals::StringLiterals;
using DisplayRules::Source;
namespace Rows = FileListRowBuilder;

namespace {

// Together these name the cover file that rowIcon looks for under the program folder,
// Covers/0004000000055D00_CTR-P-ECRE.png.
const QString TitleId = u"0004000000055D00"_s;
const QString ProductCode = u"CTR-P-ECRE"_s;

// A 48x48 icon of one colour as the file's own BMP stream.
QByteArray ownIconStream(QRgb colour)
{
    // Appends IconSize squared pixels in blue, green, red byte order, and SaveBitmap24ToStream
    // wraps them in a bitmap stream.
    QByteArray pixels;
    for (int i = 0; i < Rows::IconSize * Rows::IconSize; ++i)
        pixels.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
    QByteArray stream;
    SaveBitmap24ToStream(stream, pixels, Rows::IconSize, Rows::IconSize);
    return stream;
}

bool writePicture(const QString &path, int width, int height, const char *format)
{
    // Red pictures stand for covers; the result says whether QImage could write the picture in the
    // given format.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::red);
    return picture.save(path, format);
}

QRgb centre(const QImage &image)
{
    // Alpha is masked off so the result compares with qRgb values masked the same way; a 48x24
    // icon is sampled at (24, 12).
    return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
}

} // namespace

class TestRowBuilder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Platform::setSystemCodePage(Platform::CodePageWestern); }
    void cleanupTestCase() { Platform::setSystemCodePage(0); }

    void localeSeparators_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("separators");
        // Each expected string is the date separator followed by the time separator. For example,
        // fi_FI uses dots for both, and nl_NL uses a dash for dates.
        QTest::newRow("C") << u"C"_s << u"/:"_s;
        QTest::newRow("en_US") << u"en_US"_s << u"/:"_s;
        QTest::newRow("de_DE") << u"de_DE"_s << u".:"_s;
        QTest::newRow("fi_FI") << u"fi_FI"_s << u".."_s;
        QTest::newRow("nl_NL") << u"nl_NL"_s << u"-:"_s;
        QTest::newRow("zh_CN") << u"zh_CN"_s << u"/:"_s;
    }

    void localeSeparators()
    {
        QFETCH(QString, locale);
        QFETCH(QString, separators);
        const Rows::DateTimeSeparators found = Rows::localeSeparators(QLocale(locale));
        QCOMPARE(QString(found.date) + found.time, separators);
    }

    void formatFileDateTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("separators");
        QTest::addColumn<QString>("text");
        const QDateTime afternoon(QDate(2017, 2, 24), QTime(13, 5, 9));
        // Separators come as date then time, so the dot-time row expects 2017-02-24 13.05.09, with
        // dashes in the date.
        QTest::newRow("dot date") << afternoon << u".:"_s << u"2017.02.24 13:05:09"_s;
        QTest::newRow("slash date") << afternoon << u"/:"_s << u"2017/02/24 13:05:09"_s;
        QTest::newRow("dot time") << afternoon << u"-."_s << u"2017-02-24 13.05.09"_s;
        QTest::newRow("midnight") << QDateTime(QDate(2020, 12, 31), QTime(0, 0, 0)) << u"/:"_s
                                  << u"2020/12/31 00:00:00"_s;
        QTest::newRow("milliseconds dropped") << QDateTime(QDate(2001, 1, 2), QTime(23, 59, 59, 999)) << u"/:"_s
                                              << u"2001/01/02 23:59:59"_s;
        // An invalid QDateTime is written as midnight on 30 December 1899 rather than left empty.
        QTest::newRow("file not found: zero date") << QDateTime() << u"/:"_s << u"1899/12/30 00:00:00"_s;
    }

    void formatFileDateTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, separators);
        QFETCH(QString, text);
        QCOMPARE(Rows::formatFileDateTime(time, {separators.at(0), separators.at(1)}), text);
    }

    void buildRow()
    {
        TCIAInfo info;
        info.IsCIA = true;
        info.TitleID = TitleId;
        info.UniqueID = u"55D00"_s;
        info.TicketID = u"0123456789ABCDEF"_s;
        info.ProductCode = ProductCode;
        info.RegionLockout = u"North America"_s;
        info.ApplicationTitleLong[2] = u"Kart Rally 7 Deluxe"_s;
        info.ApplicationTitlePublisher[2] = u"Kart Works"_s;
        info.AgeRatings[2] = u"10"_s;
        // Only language slot 2 is filled and no short title is set, so the row must fall back to
        // the release's name.
        info.StreamIcon48 = ownIconStream(qRgb(0, 255, 0));

        ReleaseEntry release;
        release.serial = u"CTR-R"_s;
        release.name = u"Kart Rally 7"_s;
        release.region = u"USA"_s;
        release.id = u"0042"_s;

        Rows::BatchContext context;
        // Each line pairs a file name with a Chinese name; the second line matches the release
        // name Kart Rally 7.
        context.chineseNames =
            TitleInfo::CNNameIndex({u"Star Ranger 2 (USA).cia 星际游侠2"_s, u"Kart Rally 7 (USA).cia 卡丁车拉力7"_s});
        context.separators = {u'.', u':'};
        // A size of 4294967296 bytes, two to the 32nd, checks that the size cell holds the full
        // 64-bit value; the path ends in a folder with a trailing slash.
        const Rows::FileFacts file{u"/data/3ds games/Kart Rally 7.cia"_s, 4294967296ULL,
                                   QDateTime(QDate(2017, 2, 24), QTime(13, 5, 9)), u"R"_s};

        const Rows::FileListRowData row = Rows::buildRow(info, release, context, file);
        // The cells run in column order: three empty leading cells, then the file name twice as
        // current and new name. After these come identifiers, size, titles, region, ratings,
        // release id, the dotted date, the attribute text and the folder.
        const QStringList expected = {
            QString(), QString(), QString(),
            u"Kart Rally 7.cia"_s, u"Kart Rally 7.cia"_s, ProductCode, TitleId, u"55D00"_s,
            u"0123456789ABCDEF"_s, u"4294967296"_s, u"开始传输"_s, u"0"_s,
            u"Kart Rally 7 Deluxe"_s,
            u"Kart Rally 7"_s, // the file has no short title: the release's name
            u"卡丁车拉力7"_s,  // looked up with the name the row shows
            u"Kart Works"_s, u"North America"_s, u"10"_s, u"0042"_s, u"2017.02.24 13:05:09"_s, u"R"_s,
            u"/data/3ds games/"_s};
        QCOMPARE(QStringList(row.cells.begin(), row.cells.end()), expected);
        QVERIFY(!row.hasNoSmdh);
        // With a readable SMDH and the default options, the icon is the file's own green one.
        QCOMPARE(centre(row.icon), qRgb(0, 255, 0) & 0xFFFFFF);

        // Marking the file as lacking an SMDH and preferring external data makes the product code
        // and region come from the release, CTR-R and USA. A bare name gives an empty folder, and
        // an invalid time gives the zero date with dots.
        info.HasNoSMDH = true;
        context.options.source = Source::ExternalData;
        const Rows::FileListRowData external =
            Rows::buildRow(info, release, context, {u"bare.cia"_s, 0, QDateTime(), QString()});
        QVERIFY(external.hasNoSmdh);
        QCOMPARE(external.cells[FileListColumnFileName], u"bare.cia"_s);
        QCOMPARE(external.cells[FileListColumnFolder], QString());
        QCOMPARE(external.cells[FileListColumnProductCode], u"CTR-R"_s);
        QCOMPARE(external.cells[FileListColumnRegionLockout], u"USA"_s);
        QCOMPARE(external.cells[FileListColumnModified], u"1899.12.30 00:00:00"_s);
    }

    void rowIcon_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<bool>("hasNoSmdh");
        QTest::addColumn<QString>("cover"); // none, WxH, broken, truncated, jpeg, folder
        QTest::addColumn<QString>("shown"); // own, cover, nothing
        QTest::addColumn<QSize>("size");

        const QSize full(48, 48);
        // With ReadData, a cover replaces the own icon only for a file without an SMDH; with
        // ExternalData, any loadable cover wins. Source::None gives a null image whatever exists.
        QTest::newRow("file first, readable file keeps its icon") << Source::ReadData << false << u"48x48"_s
                                                                  << u"own"_s << full;
        QTest::newRow("file first, unreadable file shows the cover") << Source::ReadData << true << u"48x48"_s
                                                                     << u"cover"_s << full;
        QTest::newRow("file first, no cover") << Source::ReadData << true << u"none"_s << u"own"_s << full;
        QTest::newRow("release first, readable file") << Source::ExternalData << false << u"48x48"_s
                                                      << u"cover"_s << full;
        QTest::newRow("release first, unreadable file") << Source::ExternalData << true << u"48x48"_s
                                                        << u"cover"_s << full;
        QTest::newRow("release first, no cover") << Source::ExternalData << false << u"none"_s << u"own"_s << full;
        QTest::newRow("neither option") << Source::None << true << u"48x48"_s << u"nothing"_s << QSize(0, 0);
        // Garbage after a PNG header, a PNG cut in half, a JPEG under the .png name and a folder
        // at the cover path all fail as covers and fall back to the own icon.
        QTest::newRow("undecodable cover, release first") << Source::ExternalData << false << u"broken"_s
                                                          << u"own"_s << full;
        QTest::newRow("undecodable cover, file first") << Source::ReadData << true << u"broken"_s << u"own"_s
                                                       << full;
        QTest::newRow("cover cut off halfway") << Source::ExternalData << false << u"truncated"_s << u"own"_s
                                               << full;
        QTest::newRow("JPEG under a PNG name") << Source::ExternalData << false << u"jpeg"_s << u"own"_s << full;
        QTest::newRow("folder under the cover name") << Source::ExternalData << true << u"folder"_s << u"own"_s
                                                     << full;
        // Larger covers are scaled to fit 48x48 and keep their shape. For example, 200x100 times
        // 0.24 gives 48x24, 30x90 times 48/90 gives 16x48, and 1x500 keeps its width of 1. Covers
        // within 48x48, like 32x20, are not enlarged.
        QTest::newRow("wide cover fitted") << Source::ExternalData << false << u"200x100"_s << u"cover"_s
                                           << QSize(48, 24);
        QTest::newRow("tall cover fitted") << Source::ExternalData << false << u"30x90"_s << u"cover"_s
                                           << QSize(16, 48);
        QTest::newRow("sliver of a cover") << Source::ExternalData << false << u"1x500"_s << u"cover"_s
                                           << QSize(1, 48);
        QTest::newRow("small cover kept") << Source::ExternalData << false << u"32x20"_s << u"cover"_s
                                          << QSize(32, 20);
    }

    void rowIcon()
    {
        QFETCH(Source, source);
        QFETCH(bool, hasNoSmdh);
        QFETCH(QString, cover);
        QFETCH(QString, shown);
        QFETCH(QSize, size);

        QTemporaryDir dir;
        // The program folder is passed with a trailing slash, and coverFilePath puts Covers/
        // straight after it.
        const QString programFolder = dir.path() + u'/';
        QVERIFY(QDir(programFolder).mkdir(u"Covers"_s));
        TCIAInfo info;
        info.TitleID = TitleId;
        info.ProductCode = ProductCode;
        info.HasNoSMDH = hasNoSmdh;
        info.StreamIcon48 = ownIconStream(qRgb(0, 255, 0));
        const QString coverPath = Rows::coverFilePath(programFolder, info);
        QCOMPARE(coverPath, programFolder + u"Covers/0004000000055D00_CTR-P-ECRE.png"_s);

        if (cover == u"broken"_s) {
            // Writes a PNG header with nine bytes of text after it, 17 bytes in all, which no
            // decoder can finish.
            QVERIFY(TestSupport::writeFile(coverPath, QByteArray("\x89PNG\r\n\x1a\n" "truncated", 17)));
        } else if (cover == u"truncated"_s) {
            QVERIFY(writePicture(coverPath, 48, 48, "PNG"));
            QFile file(coverPath);
            // A valid PNG cut to half its size.
            QVERIFY(file.resize(file.size() / 2));
        } else if (cover == u"jpeg"_s) {
            QImage picture(48, 48, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QVERIFY(picture.save(coverPath, "JPEG"));
        } else if (cover == u"folder"_s) {
            // A directory exists at the cover path but cannot be read as a picture.
            QVERIFY(QDir().mkdir(coverPath));
        } else if (cover != u"none"_s) {
            // Any other value is WxH, split at the x into the picture's width and height.
            const QStringList wh = cover.split(u'x');
            QVERIFY(writePicture(coverPath, wh.at(0).toInt(), wh.at(1).toInt(), "PNG"));
        }

        const QImage icon = Rows::rowIcon(info, source, programFolder);
        QCOMPARE(icon.size(), size);
        // A shown value of own expects the green centre, cover the red one, and nothing expects a
        // null image of size 0x0.
        if (shown == u"nothing"_s)
            QVERIFY(icon.isNull());
        else
            QCOMPARE(centre(icon), shown == u"own"_s ? qRgb(0, 255, 0) & 0xFFFFFF : qRgb(255, 0, 0) & 0xFFFFFF);
    }

    void ownIconShowsTheBmpPixels_data()
    {
        QTest::addColumn<bool>("defaultIcon");
        QTest::newRow("the file's icon") << false;
        QTest::newRow("the default icon") << true;
    }

    void ownIconShowsTheBmpPixels()
    {
        // Pixel for pixel what the general BMP reader makes of the stream.
        QFETCH(bool, defaultIcon);
        TCIAInfo info;
        info.TitleID = TitleId;
        info.ProductCode = ProductCode;
        info.HasNoSMDH = defaultIcon;
        // Either the default icon or a reference stream that ReferenceIcon builds for a 48-pixel
        // square fills the file's icon stream.
        if (defaultIcon)
            LoadDefaultIcon(info.StreamIcon48);
        else
            info.StreamIcon48 = ReferenceIcon::bmpFile(ReferenceIcon::scrambledWords(48 * 48, 7), 48);
        // The program folder does not exist, so no cover can be picked up. For the default icon, a
        // second call below must return the same cache key, meaning shared image data rather than
        // a fresh decode.
        const QImage icon = Rows::rowIcon(info, Source::ReadData, u"/nonexistent/"_s);
        // Qt's own BMP reader decodes the same stream to give the reference picture.
        const QImage reference = QImage::fromData(info.StreamIcon48, "BMP");
        QCOMPARE(icon.size(), QSize(48, 48));
        QCOMPARE(reference.size(), QSize(48, 48));
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x)
                QCOMPARE(icon.pixel(x, y), reference.pixel(x, y));
        }
        // Rows without a readable icon share one picture.
        if (defaultIcon)
            QCOMPARE(Rows::rowIcon(info, Source::ReadData, u"/nonexistent/"_s).cacheKey(), icon.cacheKey());
    }

    void loadChineseNameList_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // Lines end at CR LF, LF or a lone CR. A break at the very end adds no empty line, yet a
        // file holding just one break gives one empty line.
        QTest::newRow("CR LF, final break") << QByteArray("a b\r\nc\r\n") << QStringList{u"a b"_s, u"c"_s};
        QTest::newRow("byte-order mark skipped") << QByteArray("\xEF\xBB\xBF" "Kart.cia 卡丁车\nx")
                                                 << QStringList{u"Kart.cia 卡丁车"_s, u"x"_s};
        QTest::newRow("LF, CR and empty lines") << QByteArray("a\rb\n\nc") << QStringList{u"a"_s, u"b"_s, QString(), u"c"_s};
        QTest::newRow("one break") << QByteArray("\n") << QStringList{QString()};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        // The bytes are decoded as UTF-8 whatever the system code page, so each of the four GBK
        // bytes becomes one replacement character.
        QTest::newRow("GBK bytes become replacement characters")
            << QByteArray("A \xD6\xD0\xCE\xC4\r\nB") << QStringList{u"A \uFFFD\uFFFD\uFFFD\uFFFD"_s, u"B"_s};
        // One replacement character per byte of the cut-off sequence.
        QTest::newRow("cut-off sequence at the end") << QByteArray("ok\n\xE5\x8D")
                                                     << QStringList{u"ok"_s, u"\uFFFD\uFFFD"_s};
    }

    void loadChineseNameList()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"3dsGameListCN.txt"_s);
        QVERIFY(TestSupport::writeFile(path, bytes));
        QCOMPARE(Rows::loadChineseNameList(path), lines);
    }

    void missingChineseNameList()
    {
        QTemporaryDir dir;
        // A missing file and a path naming a directory both give an empty list.
        QVERIFY(Rows::loadChineseNameList(dir.filePath(u"3dsGameListCN.txt"_s)).isEmpty());
        QVERIFY(Rows::loadChineseNameList(dir.path()).isEmpty());
    }

    void batchContextReadsBothLists()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + u'/';
        // Both lists sit directly in the program folder under fixed names.
        QVERIFY(TestSupport::writeFile(folder + u"3dsGameListCN.txt"_s, "Kart Rally 7 (USA).cia 卡丁车拉力7\r\n"));
        QVERIFY(TestSupport::writeFile(folder + u"3dsreleases.xml"_s,
                           "<releases><release><titleid>0004000000055D00</titleid><id>3</id></release></releases>"));
        DisplayRules::Options options;
        options.age = DisplayRules::Choice::User;
        // The locale argument decides the separators, with de_DE giving a dot for dates; the
        // options and folder are kept as given.
        const Rows::BatchContext context = Rows::BatchContext::load(folder, options, QLocale(u"de_DE"_s));
        QCOMPARE(context.chineseNames.lines(), QStringList{u"Kart Rally 7 (USA).cia 卡丁车拉力7"_s});
        // The release id 3 from the XML comes back padded to four digits.
        QCOMPARE(context.releases.find(TitleId).id, u"0003"_s);
        QCOMPARE(context.separators.date, QChar(u'.'));
        QCOMPARE(context.options.age, DisplayRules::Choice::User);
        QCOMPARE(context.programFolder, folder);

        // A folder that does not exist loads no releases and no Chinese names, without failing.
        const Rows::BatchContext empty = Rows::BatchContext::load(folder + u"nothing/"_s, options);
        QVERIFY(!empty.releases.isLoaded());
        QVERIFY(empty.chineseNames.isEmpty());
    }

    void someMessageText()
    {
        const QString text = Rows::someMessageText();
        // The text uses CR LF for every break, with no bare CR or LF and no break at the end, and
        // splits into ten lines.
        QVERIFY(!text.endsWith(u'\n'));
        QCOMPARE(text.count(u'\n'), text.count(u"\r\n"_s));
        QCOMPARE(text.count(u'\r'), text.count(u"\r\n"_s));
        const QStringList lines = text.split(u"\r\n"_s);
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines.at(0),
                 u"本软件不需要任何外部文件支持即可独立提取CIA的信息，但有些CIA是加密的，读不出图标等信息，于是才想出来调用外部数据文件来补充。"_s);
        QCOMPARE(lines.at(1), QString());
        QCOMPARE(lines.at(2), u"程序读取指的就是本软件自行读取的数据信息，与外部数据文件无关。"_s);
        QCOMPARE(lines.at(3), QString());
        QCOMPARE(lines.at(4), u"外部数据文件主要是以下两种："_s);
        QVERIFY(lines.at(5).startsWith(u"（1）"_s) && lines.at(5).endsWith(u"发布的3dsreleases.xml"_s));
        QVERIFY(lines.at(6).startsWith(u"（2）"_s) && lines.at(6).endsWith(u"论坛发布的Covers.rar"_s));
        QCOMPARE(lines.at(7), u"这两种文件下载之后使用方法如下："_s);
        QCOMPARE(lines.at(8), u"（1）把xml文件给改名为：3dsreleases.xml，然后放在本软件同路径。"_s);
        QCOMPARE(lines.at(9),
                 u"（2）把Covers.rar解压，解压之后保证文件夹名称是Covers，而且进入Covers就是图片，然后把这个文件夹放在本软件同路径。"_s);
        QCOMPARE(Rows::someMessageCaption(), u"温馨提示"_s);
    }

    void loadSummaryText()
    {
        // The three counts are inserted in order as given. The second call shows they are not
        // checked against each other, since 0 plus 12 exceeds 5.
        QCOMPARE(Rows::loadSummaryText(3, 1, 2), u"总共载入CIA游戏文件 3 个（其中加密文件 1 个，未加密文件 2 个）"_s);
        QCOMPARE(Rows::loadSummaryText(5, 0, 12), u"总共载入CIA游戏文件 5 个（其中加密文件 0 个，未加密文件 12 个）"_s);
    }
};

QTEST_MAIN(TestRowBuilder)
#include "tst_rowbuilder.moc"

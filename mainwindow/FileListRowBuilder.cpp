/*
 * Computes everything one file list row shows, apart from the grid. BatchContext::load reads the
 * per-batch data once: the release list, the Chinese name index and the locale's separators.
 * buildRow() then combines a title's information, its release entry and its FileFacts into cell
 * texts by column index, and takes its picture from rowIcon(). rowIcon() chooses between a cover
 * file and the title's own icon. Icons go through a quick 24-bit BMP decoder first, and the
 * general image reader takes whatever that decoder refuses.
 */
#include "mainwindow/FileListRowBuilder.h"

#include <algorithm>
#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <QStringDecoder>

#include "install/FBILogLine.h"
#include "titleinfo/Tarnik_CIAInfo.h"

using namespace Qt::Literals::StringLiterals;

namespace FileListRowBuilder {

namespace {

QImage fitIntoCell(const QImage &picture)
{
    // Pictures that already fit are returned as they are and are never enlarged.
    if (picture.width() <= IconSize && picture.height() <= IconSize)
        return picture;
    // At least one pixel each way: a sliver of a picture must not scale to
    // an empty image.
    const QSize fitted = picture.size().scaled(IconSize, IconSize, Qt::KeepAspectRatio).expandedTo({1, 1});
    // A 300 x 100 cover fits as 48 x 16. A 1000 x 10 one would come out as 48 x 0, which
    // expandedTo lifts to 48 x 1.
    return picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The icon streams are uncompressed 24-bit bottom-up BMP files; reading them
// directly costs a fraction of the general image reader, which matters with
// thousands of rows. Anything else goes through the reader.
QImage decodeBmp24(QByteArrayView bmp)
{
    // These readers take byte offsets from the file's start. The size test below runs first, so
    // every header field read lies within the 54 header bytes.
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bmp.data() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bmp.data() + at); };
    const auto s32 = [&](qsizetype at) { return qFromLittleEndian<qint32>(bmp.data() + at); };
    // A 14-byte file header followed by a 40-byte info header.
    constexpr qsizetype kHeaders = 14 + 40;
    // Refused unless the file starts with "BM", has an info header of at least 40 bytes (offset
    // 14), uses 24 bits per pixel (offset 28) and has a compression field of zero (offset 30).
    if (bmp.size() < kHeaders || bmp[0] != 'B' || bmp[1] != 'M' || u32(14) < 40 || u16(28) != 24
        || u32(30) != 0)
        return {};
    const qint32 width = s32(18);
    const qint32 height = s32(22);
    // Negative heights, which mean top-down files, are refused here, so every accepted file is
    // bottom-up.
    if (width <= 0 || width > 1024 || height <= 0 || height > 1024)
        return {};
    // Lines are padded to a multiple of four bytes. Width 48 gives 144 bytes with no padding;
    // width 5 gives 15 bytes, rounded up to 16.
    const qsizetype stride = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    // Offset 10 holds where the pixel data start. That point must lie after the headers and leave
    // room for stride * height bytes.
    const qsizetype pixels = u32(10);
    if (pixels < kHeaders || pixels > bmp.size() || bmp.size() - pixels < stride * height)
        return {};
    // BGR888 holds the BMP's own bytes: each line is one copy, and a row
    // keeps three bytes a pixel instead of four.
    QImage image(width, height, QImage::Format_BGR888);
    // File line y is the picture's line height - 1 - y. Only width * 3 bytes are copied from each
    // line, so the padding is skipped.
    for (qint32 y = 0; y < height; ++y)
        std::memcpy(image.scanLine(height - 1 - y), bmp.data() + pixels + y * stride, std::size_t(width) * 3);
    return image;
}

QImage ownIcon(const TCIAInfo &info)
{
    // Every title without a readable icon shows the same picture: decode it
    // once and let the rows share it.
    if (info.StreamIcon48.constData() == DefaultIconBitmap().constData()) {
        // The test compares data pointers, so only the shared default bitmap itself takes this
        // path, not an equal copy of it.
        static const QImage defaultIcon = decodeBmp24(DefaultIconBitmap());
        return defaultIcon;
    }
    QImage image = decodeBmp24(info.StreamIcon48);
    // BMP streams the quick decoder refuses, such as other bit depths or compressed data, go to
    // the general reader. A stream neither can read leaves the image null.
    if (image.isNull())
        image = QImage::fromData(info.StreamIcon48, "BMP");
    return image;
}

// Breaks at CR LF, LF or CR; a final line break adds no empty line.
QStringList splitLines(const QString &text)
{
    // "a\r\nb\rc\n" gives "a", "b", "c". "a\n\nb" gives "a", "", "b", because an empty line
    // between two breaks is kept.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < length && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < length)
        lines.append(text.mid(start));
    return lines;
}

} // namespace

DateTimeSeparators localeSeparators(const QLocale &locale)
{
    const DateTimeSeparators defaults;
    return {Install::formatSeparator(locale.dateFormat(QLocale::ShortFormat), defaults.date),
            Install::formatSeparator(locale.timeFormat(QLocale::ShortFormat), defaults.time)};
}

QString formatFileDateTime(const QDateTime &localTime, const DateTimeSeparators &separators)
{
    // An invalid time is replaced by the zero date before any digits are written.
    const QDateTime shown = localTime.isValid() ? localTime : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    const QDate date = shown.date();
    const QTime time = shown.time();
    // One text a row: written digit by digit rather than pieced together.
    const int year = date.year();
    // Years 0 to 9999 are written as four digits by put. Any other year uses QString::number,
    // padded to at least four characters.
    const QString yearText = year >= 0 && year <= 9999 ? QString() : QString::number(year).rightJustified(4, u'0');
    // The 15 fixed characters are five separators or spaces plus five two-digit fields. Every
    // character is written below, so the uninitialized buffer is fully filled.
    QString text(15 + (yearText.isEmpty() ? 4 : yearText.size()), Qt::Uninitialized);
    QChar *out = text.data();
    // Writes the lowest `digits` decimal digits right to left, padded with zeros, then moves past
    // them: 7 with 2 digits becomes "07".
    const auto put = [&out](int value, int digits) {
        for (int d = digits - 1; d >= 0; --d, value /= 10)
            out[d] = QChar(u'0' + value % 10);
        out += digits;
    };
    if (yearText.isEmpty()) {
        put(year, 4);
    } else {
        std::copy(yearText.cbegin(), yearText.cend(), out);
        out += yearText.size();
    }
    *out++ = separators.date;
    put(date.month(), 2);
    *out++ = separators.date;
    put(date.day(), 2);
    *out++ = u' ';
    put(time.hour(), 2);
    *out++ = separators.time;
    put(time.minute(), 2);
    *out++ = separators.time;
    put(time.second(), 2);
    return text;
}

BatchContext BatchContext::load(const QString &programFolder, const DisplayRules::Options &options,
                                const QLocale &locale)
{
    BatchContext context;
    context.options = options;
    context.programFolder = programFolder;
    context.separators = localeSeparators(locale);
    // programFolder ends with "/", so the file names are appended directly.
    context.releases.load(programFolder + QStringView(ReleaseListFileName));
    context.chineseNames =
        TitleInfo::CNNameIndex(loadChineseNameList(programFolder + QStringView(ChineseNameListFileName)));
    return context;
}

FileListRowData buildRow(const TCIAInfo &info, const ReleaseEntry &release, const BatchContext &context,
                         const FileFacts &file)
{
    const DisplayRules::ShownTexts shown = DisplayRules::shownTexts(info, release, context.options);
    // For a path without "/" this is -1. The file name is then the whole path and the folder is
    // empty.
    const qsizetype slash = file.path.lastIndexOf(u'/');

    FileListRowData row;
    auto &cells = row.cells;
    cells[FileListColumnFileName] = file.path.mid(slash + 1);
    // The new name starts equal to the current one.
    cells[FileListColumnFileNameNew] = cells[FileListColumnFileName];
    cells[FileListColumnProductCode] = shown.productCode;
    cells[FileListColumnTitleID] = info.TitleID;
    cells[FileListColumnUniqueID] = info.UniqueID;
    cells[FileListColumnTicketID] = info.TicketID;
    cells[FileListColumnFileSize] = QString::number(file.size);
    cells[FileListColumnTransferOperation] = transferStateText(Install::TransferState::Ready);
    cells[FileListColumnTransferProgress] = u"0"_s;
    cells[FileListColumnTitleLong] = shown.longTitle;
    cells[FileListColumnTitleShort] = shown.shortTitle;
    // The Chinese name is looked up by the short title as shown, not by the title read from the
    // file.
    cells[FileListColumnTitleChs] = TCIAInfo::SearchCNName(context.chineseNames, shown.shortTitle);
    cells[FileListColumnPublisher] = shown.publisher;
    cells[FileListColumnRegionLockout] = shown.region;
    cells[FileListColumnAgeRating] = shown.age;
    cells[FileListColumnReleaseNumber] = release.id;
    cells[FileListColumnModified] = formatFileDateTime(file.modified, context.separators);
    cells[FileListColumnAttributes] = file.attributes;
    cells[FileListColumnFolder] = file.folder.isEmpty() ? file.path.left(slash + 1) : file.folder;
    row.hasNoSmdh = info.HasNoSMDH;
    row.icon = rowIcon(info, context.options.source, context.programFolder);
    return row;
}

QString coverFilePath(const QString &programFolder, const TCIAInfo &info)
{
    return programFolder % QStringView(CoversFolderName) % u'/' % info.TitleID % u'_' % info.ProductCode
           % u".png";
}

QImage rowIcon(const TCIAInfo &info, DisplayRules::Source source, const QString &programFolder)
{
    // ReadData looks for a cover only for titles without SMDH, while ExternalData always looks for
    // one first. None gives a null picture, not even the title's own icon.
    bool wantCover = false;
    switch (source) {
    case DisplayRules::Source::ReadData:
        wantCover = info.HasNoSMDH;
        break;
    case DisplayRules::Source::ExternalData:
        wantCover = true;
        break;
    case DisplayRules::Source::None:
        return {};
    }
    if (wantCover) {
        const QString path = coverFilePath(programFolder, info);
        // Only an existing regular file is handed to the reader; otherwise the row falls back to
        // its own icon.
        if (QFileInfo(path).isFile()) {
            // A cover that does not decode is as good as none: the row
            // keeps its own icon instead of ending the batch.
            QImageReader reader(path, "png");
            const QImage cover = reader.read();
            if (!cover.isNull())
                return fitIntoCell(cover);
        }
    }
    return ownIcon(info);
}

QStringList loadChineseNameList(const QString &filePath)
{
    QFile file(filePath);
    // A file that cannot be opened gives an empty list, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Stateless, so that a sequence cut off at the end of the file still
    // shows as a replacement character instead of vanishing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(file.readAll());
    return splitLines(text);
}

QString someMessageCaption()
{
    return u"温馨提示"_s;
}

QString someMessageText()
{
    const QStringList lines = {
        u"本软件不需要任何外部文件支持即可独立提取CIA的信息，但有些CIA是加密的，读不出图标等信息，于是才想出来调用外部数据文件来补充。"_s,
        QString(),
        u"程序读取指的就是本软件自行读取的数据信息，与外部数据文件无关。"_s,
        QString(),
        u"外部数据文件主要是以下两种："_s,
        u"（1）3DS发布组数据网站发布的3dsreleases.xml"_s,
        u"（2）3DS封面图片论坛发布的Covers.rar"_s,
        u"这两种文件下载之后使用方法如下："_s,
        u"（1）把xml文件给改名为：3dsreleases.xml，然后放在本软件同路径。"_s,
        u"（2）把Covers.rar解压，解压之后保证文件夹名称是Covers，而且进入Covers就是图片，然后把这个文件夹放在本软件同路径。"_s,
    };
    // The lines are joined with CR LF; each empty string becomes a blank line in the message.
    return lines.join(u"\r\n"_s);
}

QString loadSummaryText(qint64 rowCount, qint64 noSmdhCount, qint64 smdhCount)
{
    // The counts are given by the caller and are not checked against each other here.
    return u"总共载入CIA游戏文件 "_s % QString::number(rowCount) % u" 个（其中加密文件 "_s
           % QString::number(noSmdhCount) % u" 个，未加密文件 "_s % QString::number(smdhCount) % u" 个）"_s;
}

} // namespace FileListRowBuilder

#pragma once

#include <array>

#include <QChar>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "mainwindow/DisplayRules.h"
#include "mainwindow/FileListColumns.h"
#include "mainwindow/ReleaseList.h"
#include "titleinfo/CNNameIndex.h"

class TCIAInfo;

// Everything the file list's loader computes for one row, without the grid:
// the cell texts, the colour flag and the icon picture.
namespace FileListRowBuilder {

inline constexpr char16_t ReleaseListFileName[] = u"3dsreleases.xml";
inline constexpr char16_t ChineseNameListFileName[] = u"3dsGameListCN.txt";
inline constexpr char16_t CoversFolderName[] = u"Covers";
inline constexpr int IconSize = 48;

struct DateTimeSeparators
{
    QChar date = u'/';
    QChar time = u':';
};

// The locale's separators as Install::formatSeparator finds them, the
// defaults above where its formats have none.
DateTimeSeparators localeSeparators(const QLocale &locale);

// "yyyy/mm/dd hh:mm:ss" with the given separators, 24-hour clock. An
// invalid time shows as the zero date, 1899/12/30 00:00:00.
QString formatFileDateTime(const QDateTime &localTime, const DateTimeSeparators &separators);

// What the loader knows of a file apart from its title information.
struct FileFacts
{
    QString path;
    quint64 size = 0;
    QDateTime modified; // local time; invalid for a file that was not found
    QString attributes; // the letters of the attributes cell
    // The path up to and with its last "/", when the caller has it at hand
    // (rows of one folder can share it); empty to take it from the path.
    QString folder;
};

// What stays the same for every row of one loading batch.
struct BatchContext
{
    DisplayRules::Options options;
    ReleaseList releases;
    TitleInfo::CNNameIndex chineseNames;
    QString programFolder; // with a trailing "/"
    DateTimeSeparators separators;

    // Reads the release list and the Chinese title list beside the
    // program, each missing or broken one leaving its part empty.
    static BatchContext load(const QString &programFolder, const DisplayRules::Options &options,
                             const QLocale &locale = QLocale::system());
};

struct FileListRowData
{
    // The cells from the file name on, as texts by column (the progress
    // "0"). The row number is drawn by the grid; the check box and the
    // icon are the caller's.
    std::array<QString, FileListColumnCount> cells;
    bool hasNoSmdh = false; // draw the row in fuchsia
    QImage icon;            // null when the data-source option is neither
};

FileListRowData buildRow(const TCIAInfo &info, const ReleaseEntry &release, const BatchContext &context,
                         const FileFacts &file);

// "Covers/<TitleID>_<ProductCode>.png" in the program folder.
QString coverFilePath(const QString &programFolder, const TCIAInfo &info);

// The row's picture: the cover where the data-source option prefers it and
// it can be read (fitted into IconSize x IconSize), else the file's own
// 48x48 icon.
QImage rowIcon(const TCIAInfo &info, DisplayRules::Source source, const QString &programFolder);

// The lines of a UTF-8 text file (byte-order mark skipped, bytes that are
// not UTF-8 read as U+FFFD); empty for a missing file.
QStringList loadChineseNameList(const QString &filePath);

// Caption and text of the help message on the external data files.
QString someMessageCaption();
QString someMessageText();

// Status-bar text after a batch: all rows of the grid and both counters.
QString loadSummaryText(qint64 rowCount, qint64 noSmdhCount, qint64 smdhCount);

} // namespace FileListRowBuilder

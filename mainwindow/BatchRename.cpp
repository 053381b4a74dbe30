#include "mainwindow/BatchRename.h"

#include <set>

#include <QHash>

#include "mainwindow/FileListColumns.h"
#include "platform/FileRename.h"

using namespace Qt::Literals::StringLiterals;

namespace BatchRename {
namespace {

// The cell each of "<#A>".."<#K>" stands for.
constexpr FileListColumn kLetterColumns[] = {
    FileListColumnProductCode,  FileListColumnTitleID,       FileListColumnUniqueID,
    FileListColumnTicketID,     FileListColumnTitleLong,     FileListColumnTitleShort,
    FileListColumnTitleChs,     FileListColumnPublisher,     FileListColumnRegionLockout,
    FileListColumnAgeRating,    FileListColumnReleaseNumber,
};

QString letterTag(int index)
{
    return u"<#"_s + QChar(u'A' + index) + u'>';
}

QString cellAt(const QStringList &cells, int column)
{
    return column < cells.size() ? cells.at(column) : QString();
}

// Leading and trailing spaces and control characters off, as the ".cia"
// test wants; other white space (such as U+3000) stays.
QString trimmedControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// The clash search ignores letter case although Linux names may differ
// only in it: a name that stays apart here stays apart on a FAT card too.
QString caselessKey(const QString &path)
{
    return path.toCaseFolded();
}

// The paths of all rows as a multiset of case-folded keys: how many rows
// hold a path equal to a given one ignoring letter case.
class PathCounts final
{
public:
    explicit PathCounts(const QList<RenameRow> &rows)
    {
        m_counts.reserve(rows.size());
        for (const RenameRow &row : rows)
            ++m_counts[caselessKey(row.folder + row.fileName)];
    }

    // Whether another row's path equals `target` ignoring letter case; the
    // row's own path (`own`) does not count against it.
    bool clashes(const QString &target, const QString &own) const
    {
        const QString key = caselessKey(target);
        int count = m_counts.value(key);
        if (key == caselessKey(own))
            --count;
        return count > 0;
    }

    void move(const QString &from, const QString &to)
    {
        const auto it = m_counts.find(caselessKey(from));
        if (it != m_counts.end() && --it.value() == 0)
            m_counts.erase(it);
        ++m_counts[caselessKey(to)];
    }

private:
    QHash<QString, int> m_counts;
};

RenameRowResult renameOneRow(const RenameRow &row, PathCounts &paths)
{
    RenameRowResult result;
    result.oldPath = row.folder + row.fileName;
    // A row whose new name is its name stays as it is, even when that name
    // holds characters the new names may not.
    if (!row.ticked || row.newName == row.fileName)
        return result;

    QString name = asStoredName(removeFileNameInvalidChars(row.newName));
    if (trimmedControl(name) == u".cia"_s)
        name = u"(null).cia"_s;
    QString target = row.folder + name;
    // Before the clash search: a case twin of this file in the list must
    // not make it move off its own name.
    if (target == result.oldPath)
        return result;
    const QString base = fileNameWithoutExtension(name);
    for (int k = 1; paths.clashes(target, result.oldPath); ++k)
        target = row.folder + base + u'_' + QString::number(k) + u".cia"_s;
    // The numbered name the search settled on may be the row's own.
    if (target == result.oldPath)
        return result;

    const QString targetName = target.mid(row.folder.size());
    const Platform::Result<void> renamed = Platform::renameInFolder(row.folder, row.fileName, targetName);
    if (!renamed) {
        result.outcome = RenameOutcome::Failed;
        result.error = renamed.error();
        return result;
    }
    result.outcome = RenameOutcome::Succeeded;
    result.newPath = target;
    result.newFileName = targetName;
    paths.move(result.oldPath, target);
    return result;
}

} // namespace

QString tagOfSpeedButton(int number)
{
    if (number == 13)
        return u"<NAME>"_s;
    if (number >= 1 && number <= 12)
        return letterTag(number - 1);
    return {};
}

bool isExpressionInvalidChar(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == u'"' || u == u'*' || u == u'/' || u == u':' || u == u'?' || u == u'\\' || u == u'|';
}

bool isFileNameInvalidChar(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == u'*' || u == u'/' || u == u':' || u == u'<' || u == u'>' || u == u'?' || u == u'\\'
        || u == u'|';
}

QString removeFileNameInvalidChars(const QString &name)
{
    QString out = name;
    out.removeIf(isFileNameInvalidChar);
    return out;
}

ExpressionEdit removeExpressionInvalidChars(const QString &text, int caret)
{
    ExpressionEdit edit{text, caret, false};
    edit.text.removeIf(isExpressionInvalidChar);
    if (edit.text.size() != text.size()) {
        edit.changed = true;
        edit.caret = qBound(0, caret - 1, int(edit.text.size()));
    }
    return edit;
}

ExpressionEdit insertTag(const QString &text, int selectionStart, int selectionLength, const QString &tag)
{
    const int start = qBound(0, selectionStart, int(text.size()));
    const int length = qBound(0, selectionLength, int(text.size()) - start);
    ExpressionEdit edit;
    edit.text = text;
    edit.text.replace(start, length, tag);
    edit.caret = start + int(tag.size());
    edit.changed = true;
    return edit;
}

QString asStoredName(const QString &name)
{
    QString stored = name;
    // Reads through at(), so only a name that needs a change is copied.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        if (c.isHighSurrogate() && i + 1 < stored.size() && stored.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            stored[i] = QChar::ReplacementCharacter;
    }
    return stored;
}

QString fileNameWithoutExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? fileName : fileName.left(dot);
}

QString listNumberText(int rowNumber, int rowCount, bool zeroFill)
{
    const QString number = QString::number(rowNumber);
    if (!zeroFill)
        return number;
    return number.rightJustified(QString::number(rowCount).size(), u'0');
}

QString previewName(const QString &expression, const QStringList &cells, int rowNumber, int rowCount,
                    const RenameOptions &options)
{
    QString name = expression;
    name.replace(u"<NAME>"_s, fileNameWithoutExtension(cellAt(cells, FileListColumnFileName)), Qt::CaseInsensitive);
    // The second round of letters and of "<#L>" reaches tags that the cell
    // texts of the first round brought in.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < int(std::size(kLetterColumns)); ++i)
            name.replace(letterTag(i), cellAt(cells, kLetterColumns[i]), Qt::CaseInsensitive);
    }
    const QString number = listNumberText(rowNumber, rowCount, options.zeroFillNumber);
    for (int round = 0; round < 2; ++round)
        name.replace(u"<#L>"_s, number, Qt::CaseInsensitive);
    name.replace(u':', options.colonReplacement);
    return asStoredName(name + u".cia"_s);
}

QString summaryText(const RenameSummary &summary)
{
    return u"更名完毕（成功: "_s + QString::number(summary.succeeded) + u" 个，失败: "_s
        + QString::number(summary.failed) + u" 个，跳过: "_s + QString::number(summary.skipped) + u" 个）"_s;
}

RenameSummary renameRows(const QList<RenameRow> &rows,
                         const std::function<void(int row, const RenameRowResult &result)> &onRow)
{
    PathCounts paths(rows);
    RenameSummary summary;
    for (int i = 0; i < rows.size(); ++i) {
        const RenameRowResult result = renameOneRow(rows.at(i), paths);
        switch (result.outcome) {
        case RenameOutcome::Skipped:
            ++summary.skipped;
            break;
        case RenameOutcome::Succeeded:
            ++summary.succeeded;
            break;
        case RenameOutcome::Failed:
            ++summary.failed;
            break;
        }
        if (onRow)
            onRow(i, result);
    }
    return summary;
}

void replaceLoadedPaths(QStringList &list, const QList<PathChange> &changes)
{
    if (changes.isEmpty())
        return;
    // Entry positions by text, in list order, so each change finds the
    // same entry the one-by-one search would. A case twin of the old path
    // is another file and keeps its entry.
    QHash<QString, std::set<qsizetype>> positions;
    positions.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        positions[list.at(i)].insert(i);
    for (const PathChange &change : changes) {
        const auto it = positions.find(change.oldPath);
        if (it == positions.end() || it->empty())
            continue;
        const qsizetype at = *it->begin();
        it->erase(it->begin());
        list[at] = change.newPath;
        positions[change.newPath].insert(at);
    }
}

bool typingTimerTick(int &typeTimePoint)
{
    ++typeTimePoint;
    if (typeTimePoint == 10)
        return true;
    if (typeTimePoint > 11)
        typeTimePoint = 11;
    return false;
}

} // namespace BatchRename

#include "mainwindow/FileGathering.h"

#include <deque>
#include <utility>

#include <QFile>
#include <QHash>
#include <QSet>

#include "platform/Dialogs.h"
#include "platform/FolderListing.h"

using namespace Qt::Literals::StringLiterals;

namespace FileGathering {
namespace {

// Closes the progress panel however the step ends.
class PanelScope final
{
public:
    PanelScope(const GatherProgress &progress, const QString &caption)
        : m_progress(progress)
    {
        if (m_progress.begin)
            m_progress.begin(caption);
    }
    ~PanelScope()
    {
        if (m_progress.end)
            m_progress.end();
    }
    PanelScope(const PanelScope &) = delete;
    PanelScope &operator=(const PanelScope &) = delete;

private:
    const GatherProgress &m_progress;
};

void pump(const GatherProgress &progress)
{
    if (progress.pump)
        progress.pump();
}

void report(const GatherProgress &progress, qint64 done, qint64 total)
{
    if (progress.progress)
        progress.progress(done, total);
}

// Blanks and control characters, as the folder box and drops may carry them.
QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= u' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

// A Linux name may begin or end with a blank: a path that names a folder
// as it stands is that folder ("t/game " is not "t/game"). Only a text that
// names none is trimmed.
QString folderForScan(const QString &folder)
{
    const bool asGiven = Platform::pathKind(folder) == Platform::PathKind::Folder;
    QString dir = asGiven ? folder : trimBlanks(folder);
    if (dir.endsWith(u'/'))
        dir.chop(1);
    return asGiven ? dir : trimBlanks(dir);
}

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

bool endsWithAsciiCaseless(const QString &path, const QString &ext)
{
    if (path.size() < ext.size())
        return false;
    const qsizetype offset = path.size() - ext.size();
    for (qsizetype i = 0; i < ext.size(); ++i) {
        if (asciiLower(path.at(offset + i).unicode()) != asciiLower(ext.at(i).unicode()))
            return false;
    }
    return true;
}

// One pass in list order, each entry asked once: the predicates below keep
// counts, so they must not be asked twice or out of order.
template<typename Predicate>
void removeInOrder(QStringList &list, Predicate shouldGo)
{
    QStringList kept;
    kept.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!shouldGo(i, list.at(i)))
            kept.append(list.at(i));
    }
    if (kept.size() != list.size())
        list = std::move(kept);
}

// Paths are compared as spelled: Linux names may differ only in letter
// case, and the file system alone decides where it folds case.
using MatchCounts = QHash<QString, qsizetype>;

// Taking out "the first entry equal to s" once per s takes out, per
// spelling, its first so many entries: one pass does it all.
void removeFirstMatches(QStringList &list, MatchCounts &counts)
{
    if (counts.isEmpty())
        return;
    removeInOrder(list, [&counts](qsizetype, const QString &entry) {
        const auto it = counts.find(entry);
        if (it == counts.end() || it.value() == 0)
            return false;
        --it.value();
        return true;
    });
}

// A name whose bytes are not valid in the file-name encoding decodes with
// replacement characters, and that spelling names another file or none.
bool spellsExactly(const QString &decoded, QByteArrayView raw)
{
    return !decoded.contains(QChar::ReplacementCharacter) || QFile::encodeName(decoded) == raw;
}

// One breadth-first scan from one starting folder. `done` and `queued`
// count folders and may be shared between scans so that the progress runs
// across all dropped folders.
class BreadthFirstScan final
{
public:
    BreadthFirstScan(const QString &ext, bool deep, bool pumpEachEntry, QStringList &list,
                     const GatherProgress &progress, qint64 &done, qint64 &queued, qsizetype &skippedNames)
        : m_ext(ext), m_deep(deep), m_pumpEachEntry(pumpEachEntry), m_list(list), m_progress(progress),
          m_done(done), m_queued(queued), m_skippedNames(skippedNames)
    {
    }

    void run(QString dir)
    {
        for (;;) {
            pump(m_progress);
            listFolder(dir);
            if (m_queued > 0)
                report(m_progress, m_done, m_queued);
            if (m_queue.empty())
                break;
            dir = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_done;
        }
    }

private:
    void listFolder(const QString &dir)
    {
        // dir is "" for the root folder, so dir + "/" is what to open.
        const QString prefix = dir + u'/';
        Platform::Result<Platform::FolderListing> listing = Platform::FolderListing::open(prefix);
        // A folder that cannot be read adds nothing.
        if (!listing || !markVisited(listing.value().id()))
            return;
        Platform::FolderEntry entry;
        while (listing.value().next(entry)) {
            if (m_pumpEachEntry)
                pump(m_progress);
            const QString decoded = QFile::decodeName(entry.name.toByteArray());
            const QString path = prefix + decoded;
            if (entry.isFolder) {
                if (!m_deep)
                    continue;
                if (!spellsExactly(decoded, entry.name)) {
                    ++m_skippedNames;
                    continue;
                }
                m_queue.push_back(path);
                ++m_queued;
            } else if (endsWithAsciiCaseless(path, m_ext)) {
                if (spellsExactly(decoded, entry.name))
                    m_list.append(path);
                else
                    ++m_skippedNames;
            }
        }
    }

    // Links are followed, so a link to an ancestor would send the scan
    // round for ever: each real folder is listed once.
    bool markVisited(const std::pair<quint64, quint64> &id)
    {
        if (m_visited.contains(id))
            return false;
        m_visited.insert(id);
        return true;
    }

    const QString &m_ext;
    const bool m_deep;
    const bool m_pumpEachEntry;
    QStringList &m_list;
    const GatherProgress &m_progress;
    qint64 &m_done;
    qint64 &m_queued;
    qsizetype &m_skippedNames;
    std::deque<QString> m_queue;
    QSet<std::pair<quint64, quint64>> m_visited;
};

} // namespace

QString scanCaption()
{
    return u"分析文件结构"_s;
}

QString removalCaption()
{
    return u"剔除重复对象"_s;
}

bool spellsName(const QByteArray &name)
{
    return spellsExactly(QFile::decodeName(name), QByteArrayView(name.constData())) && !name.contains('\0');
}

QStringList withoutMisspelledNames(const QStringList &picked, QList<SkippedPick> *skipped)
{
    QStringList kept;
    kept.reserve(picked.size());
    for (const QString &path : picked) {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0 || !path.sliced(slash + 1).contains(QChar::ReplacementCharacter)) {
            kept.append(path);
            continue;
        }
        // The name as picked may stand for a file whose bytes read the same.
        const QString name = path.sliced(slash + 1);
        const QByteArray spelled = QFile::encodeName(name);
        QByteArray lookalike;
        if (Platform::Result<Platform::FolderListing> folder = Platform::FolderListing::open(path.first(slash + 1))) {
            Platform::FolderEntry entry;
            while (folder.value().next(entry)) {
                if (spelled != entry.name && QFile::decodeName(entry.name.toByteArray()) == name) {
                    lookalike = entry.name.toByteArray();
                    break;
                }
            }
        }
        if (lookalike.isEmpty())
            kept.append(path);
        else if (skipped != nullptr)
            skipped->append({path, lookalike});
    }
    return kept;
}

namespace {

// The length of the well-formed UTF-8 sequence at i, or 0.
int utf8SequenceLength(QByteArrayView bytes, qsizetype i)
{
    const auto lead = uchar(bytes[i]);
    if (lead < 0x80)
        return 1;
    int length = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    char32_t code = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = uchar(bytes[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString visibleBytes(const QByteArray &name)
{
    QString shown;
    for (qsizetype i = 0; i < name.size();) {
        if (const int length = utf8SequenceLength(name, i)) {
            shown += QString::fromUtf8(QByteArrayView(name).sliced(i, length));
            i += length;
        } else {
            shown += u"\\x"_s + QString::number(uchar(name.at(i)), 16).toUpper().rightJustified(2, u'0');
            ++i;
        }
    }
    return shown;
}

bool FindFilesInFolder(const QString &folder, const QString &ext, bool deep, QStringList &list,
                       const GatherProgress &progress, qsizetype *skippedNames)
{
    if (Platform::pathKind(folder) != Platform::PathKind::Folder) {
        list.clear();
        return false;
    }
    const QString dir = folderForScan(folder);
    PanelScope panel(progress, scanCaption());
    qint64 done = 0;
    qint64 queued = 0;
    qsizetype skipped = 0;
    BreadthFirstScan(ext, deep, true, list, progress, done, queued, skipped).run(dir);
    if (skippedNames != nullptr)
        *skippedNames += skipped;
    return true;
}

bool FindFilesInList(const QStringList &dropped, const QString &ext, bool deep, QStringList &list,
                     const GatherProgress &progress, qsizetype *skippedNames)
{
    if (dropped.isEmpty()) {
        list.clear();
        return false;
    }
    PanelScope panel(progress, scanCaption());
    QStringList folders;
    for (const QString &item : dropped) {
        pump(progress);
        if (Platform::pathKind(item) == Platform::PathKind::Other)
            list.append(item);
        else
            folders.append(item);
    }
    if (deep) {
        qint64 done = 0;
        qint64 queued = 0;
        qsizetype skipped = 0;
        // The scan pumps before each folder it lists, the dropped one first.
        for (const QString &folder : std::as_const(folders))
            BreadthFirstScan(ext, deep, false, list, progress, done, queued, skipped).run(folderForScan(folder));
        if (skippedNames != nullptr)
            *skippedNames += skipped;
    }
    return true;
}

QList<int> removeVanishedPaths(const QStringList &rowPaths, QStringList &allFilePathNameList)
{
    QList<int> rows;
    MatchCounts toRemove;
    for (qsizetype row = rowPaths.size() - 1; row >= 0; --row) {
        if (Platform::pathKind(rowPaths.at(row)) != Platform::PathKind::Missing)
            continue;
        rows.append(int(row));
        ++toRemove[rowPaths.at(row)];
    }
    removeFirstMatches(allFilePathNameList, toRemove);
    return rows;
}

void removeLoadedPaths(QStringList &allFilePathNameList, const QStringList &paths)
{
    MatchCounts toRemove;
    for (const QString &path : paths)
        ++toRemove[path];
    removeFirstMatches(allFilePathNameList, toRemove);
}

DuplicateChoice askDuplicateRemoval(QWidget *owner, qsizetype newCount, qsizetype listedCount)
{
    const QString question =
        u"文件列表中的对象以及新载入的对象数量均过于庞大，将导致在接下来剔除重复对象操作时间太长。请做出以下选择："_s
        + u'\r' + u"自动剔除重复对象，按“是”；"_s + u'\r'
        + u"新载入的对象与文件列表不会有重复，直接载入文件列表，按“否”；"_s + u'\r' + u"取消载入新对象，按“取消”。"_s;
    const QString warning = u"您选择了新载入的对象不剔除重复而直接载入文件列表。如文件列表中存在重复对象也许将导致错误，继续吗？"_s;

    while (newCount > DuplicatePromptThreshold && listedCount > DuplicatePromptThreshold) {
        const QMessageBox::StandardButton answer =
            Platform::messageBox(owner, question, u"温馨提示"_s, QMessageBox::Information,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Yes)
            return DuplicateChoice::Remove;
        // A box closed without a button counts as Cancel.
        if (answer != QMessageBox::No)
            return DuplicateChoice::Cancel;
        const QMessageBox::StandardButton sure =
            Platform::messageBox(owner, warning, u"警告"_s, QMessageBox::Warning,
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        if (sure == QMessageBox::Ok)
            return DuplicateChoice::KeepAll;
    }
    return DuplicateChoice::Remove;
}

void removeListedPaths(QStringList &list, const QStringList &listed, const GatherProgress &progress)
{
    if (listed.size() <= list.size()) {
        // Each listed entry takes out the first match still in the new list.
        MatchCounts budget;
        budget.reserve(listed.size());
        const qsizetype n = listed.size() - 1;
        for (qsizetype i = n; i >= 0; --i) {
            pump(progress);
            ++budget[listed.at(i)];
            report(progress, n - i + 1, n + 1);
        }
        removeFirstMatches(list, budget);
        return;
    }

    // The new list is the shorter: every entry of it that is listed goes.
    QSet<QString> keys;
    keys.reserve(listed.size());
    for (const QString &entry : listed)
        keys.insert(entry);
    const qsizetype n = list.size() - 1;
    QList<bool> listedAlready(list.size(), false);
    for (qsizetype i = n; i >= 0; --i) {
        pump(progress);
        listedAlready[i] = keys.contains(list.at(i));
        report(progress, n - i + 1, n + 1);
    }
    removeInOrder(list, [&listedAlready](qsizetype i, const QString &) { return listedAlready.at(i); });
}

bool RemoveDuplicateFiles(QWidget *owner, QStringList &list, QStringList &allFilePathNameList,
                          const GatherProgress &progress)
{
    if (!allFilePathNameList.isEmpty()) {
        switch (askDuplicateRemoval(owner, list.size(), allFilePathNameList.size())) {
        case DuplicateChoice::Cancel:
            return false;
        case DuplicateChoice::Remove: {
            PanelScope panel(progress, removalCaption());
            removeListedPaths(list, allFilePathNameList, progress);
            break;
        }
        case DuplicateChoice::KeepAll:
            break;
        }
    }
    allFilePathNameList.append(list);
    return true;
}

} // namespace FileGathering

#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Turning a picked folder or dropped items into CIA path names, and taking
// out the paths the file list already holds. Everything here runs on the
// window thread; the window lends its progress panel and event pump
// through GatherProgress, so none of this needs a widget (except the owner
// of the duplicate question).
namespace FileGathering {

// Both lists must hold more than this many entries before the duplicate
// removal asks whether it should run at all.
inline constexpr qsizetype DuplicatePromptThreshold = 10000;

// Progress panel captions: the folder scan and drop expansion, the removal.
QString scanCaption();
QString removalCaption();

// The window's side of a long step. Every member may be empty.
//   begin(caption): panel at 0 %, shown with the caption, input refused;
//   end():          panel hidden, input accepted (also runs when an error passes);
//   pump():         let the window repaint and its timers run;
//   progress(done, total): panel at the whole percent of done / total.
// A window with a RAII progress scope can wire it as
//   std::unique_ptr<ProgressScope> scope;
//   p.begin = [&](const QString &c) { scope = beginProgress(c); };
//   p.end = [&] { scope.reset(); };
struct GatherProgress {
    std::function<void(const QString &caption)> begin;
    std::function<void()> end;
    std::function<void()> pump;
    std::function<void(qint64 done, qint64 total)> progress;
};

// Whether these bytes of a path or name come back unchanged from their
// QString: names that are not valid in the file-name encoding (UTF-8 here)
// read with replacement characters, and that spelling would reach another
// file or none. Such names are left out of every gathering.
bool spellsName(const QByteArray &name);

// A picked path left out, and the other file of its folder (its name's
// bytes, not valid UTF-8) that the dialog showed under the same name.
struct SkippedPick {
    QString picked;
    QByteArray lookalike;
};

// Picked paths (the open dialog hands names over decoded already) less
// those whose file name, with replacement characters in it, stands for a
// file of its folder whose bytes differ: the pick cannot say which file
// was meant. Each one left out goes to *skipped when given.
QStringList withoutMisspelledNames(const QStringList &picked, QList<SkippedPick> *skipped = nullptr);

// A name's bytes for the user to read: UTF-8 as text, every other byte as
// "\xHH".
QString visibleBytes(const QByteArray &name);

// Appends to `list` the paths under `folder` whose last ext.size() characters
// equal `ext` ignoring the case of A..Z: the folder's own matches in listing
// order, then (when `deep`) its sub-folders breadth first. Links are
// followed; each real folder is listed at most once, so link loops end.
// Returns false and empties `list` when `folder` is not an existing folder.
// Matching files and sub-folders whose names spellsName() refuses are left
// out and counted into *skippedNames when given.
bool FindFilesInFolder(const QString &folder, const QString &ext, bool deep, QStringList &list,
                       const GatherProgress &progress = {}, qsizetype *skippedNames = nullptr);

// Expands dropped items: items that are not folders go to `list` as they
// are (no test of extension or existence); folders, and items whose
// attributes cannot be read, are scanned afterwards as above when `deep`
// and contribute nothing otherwise. Returns false and empties `list` when
// `dropped` is empty. Names are counted as FindFilesInFolder counts them.
bool FindFilesInList(const QStringList &dropped, const QString &ext, bool deep, QStringList &list,
                     const GatherProgress &progress = {}, qsizetype *skippedNames = nullptr);

// Paths below are one file only when spelled the same: on Linux "a.cia" and
// "A.cia" may be two files, and the file system alone decides where case
// is folded.

// Given the full path of every grid row in row order, returns the rows whose
// file or folder no longer exists, last row first (the order to delete
// them in), and removes from `allFilePathNameList` the first entry equal to
// each such path.
QList<int> removeVanishedPaths(const QStringList &rowPaths, QStringList &allFilePathNameList);

// Takes out of `allFilePathNameList`, for each of `paths`, the first entry
// equal to it (the entry of a row that leaves the list).
void removeLoadedPaths(QStringList &allFilePathNameList, const QStringList &paths);

enum class DuplicateChoice { Remove, KeepAll, Cancel };

// The question asked when both lists are large (more than
// DuplicatePromptThreshold entries each); Remove without asking otherwise.
DuplicateChoice askDuplicateRemoval(QWidget *owner, qsizetype newCount, qsizetype listedCount);

// Takes out of `list` the paths `listed` already holds. When `listed` is not
// longer than `list`, each listed entry takes out only the first match
// still in `list`; otherwise every matching entry of `list` goes. Reports pump and progress once per entry of the list walked.
void removeListedPaths(QStringList &list, const QStringList &listed, const GatherProgress &progress = {});

// Everything of the duplicate removal after the vanished rows: the question,
// the removal under the panel, then `list` appended to
// `allFilePathNameList`. Returns false, with both lists unchanged, when the
// user cancels.
bool RemoveDuplicateFiles(QWidget *owner, QStringList &list, QStringList &allFilePathNameList,
                          const GatherProgress &progress = {});

} // namespace FileGathering

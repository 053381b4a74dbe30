/*
 * Stores a table of cells for Qt views and answers the roles the grid's delegate draws from.
 * setColumns gives each column a slot in a row's text, value or picture array, and every accessor
 * reaches a cell through those slots. Writes go through writableText, setValue and cellChanged.
 * cellChanged either emits dataChanged at once or, between beginUpdate and endUpdate, widens a
 * dirty rectangle that flushDirty announces once. Appended rows stay unannounced until commitRows.
 * Sorting and every move build a permutation that reorderIfChanged applies. setColumns must come
 * before the rows, since it drops them.
 */
#include "platform/GridModel.h"

#include <algorithm>
#include <array>
#include <numeric>

#include <QCollator>
#include <QFont>
#include <QLocale>

namespace Platform {
namespace {

// "#,##0": ASCII digits grouped by three with the locale's separator.
QString groupedNumber(qint64 value)
{
    // The magnitude is taken in unsigned arithmetic so that the most negative qint64 negates
    // without overflow: -9223372036854775808 becomes 9223372036854775808.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    const QString digits = QString::number(magnitude);
    const QString separator = QLocale().groupSeparator();
    QString out;
    // Room for the digits, one separator per three digits and a sign; for digit counts that are
    // multiples of three this is one separator too many.
    out.reserve(digits.size() + digits.size() / 3 * separator.size() + 1);
    if (value < 0)
        out += u'-';
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before digit i when the digits left are a multiple of three: for
        // "1234567" (size 7) that is i = 1 (6 left) and i = 4 (3 left), giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// The kinds whose SortRole is the number from cellValue rather than the stored text.
bool holdsValue(GridColumnKind kind)
{
    return kind == GridColumnKind::CheckBox || kind == GridColumnKind::Progress
        || kind == GridColumnKind::Number;
}

// Check boxes and progress bars keep their value beside its text.
bool storesValue(GridColumnKind kind)
{
    return kind == GridColumnKind::CheckBox || kind == GridColumnKind::Progress;
}

// Increment cells are computed from the row index and pictures live in their own array, so only
// these two kinds have no text slot.
bool storesText(GridColumnKind kind)
{
    return kind != GridColumnKind::Increment && kind != GridColumnKind::Picture;
}

// Text that is no whole number counts as 0, as the number mask shows it.
qint64 numberValue(const QString &text)
{
    // The text is trimmed first, so " 42 " reads as 42, while "4.2" or "abc" fails and gives 0.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// The texts of check marks and percentages, made once for every row.
QString numberText(qint64 value)
{
    // Function-local static, built on the first call and shared by every later one.
    static const std::array<QString, 101> small = [] {
        std::array<QString, 101> texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = QString::number(i);
        return texts;
    }();
    // Values outside 0..100 are formatted afresh each time.
    return value >= 0 && value < qint64(small.size()) ? small[std::size_t(value)] : QString::number(value);
}

} // namespace

GridModel::GridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

GridModel::~GridModel() = default;

void GridModel::setColumns(const GridColumns &columns)
{
    // A reset is needed because every existing row's arrays are sized for the old columns.
    beginResetModel();
    // A row's cells are laid out for the columns it was made with.
    m_rows.clear();
    m_committed = 0;
    // INT_MAX over -1 is the empty dirty range that flushDirty tests for.
    m_dirtyTop = INT_MAX;
    m_dirtyBottom = -1;
    m_columns = columns;
    // -1 marks a column with no array of that kind.
    m_textSlot.assign(size_t(columns.size()), -1);
    m_valueSlot.assign(size_t(columns.size()), -1);
    m_pictureSlot.assign(size_t(columns.size()), -1);
    m_textCount = m_valueCount = m_pictureCount = 0;
    // Example: Text, CheckBox, Picture, Number gives text slots 0, 1, -1, 2, value slots -1, 0,
    // -1, -1 and picture slots -1, -1, 0, -1, so every row holds 3 texts, 1 value and 1 picture.
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const GridColumnKind k = columns[c].kind;
        if (storesText(k))
            m_textSlot[size_t(c)] = m_textCount++;
        if (storesValue(k))
            m_valueSlot[size_t(c)] = m_valueCount++;
        if (k == GridColumnKind::Picture)
            m_pictureSlot[size_t(c)] = m_pictureCount++;
    }
    endResetModel();
}

GridColumnKind GridModel::kind(int column) const
{
    // An out-of-range column counts as Text, so callers such as flags never index past m_columns.
    if (column < 0 || column >= m_columns.size())
        return GridColumnKind::Text;
    return m_columns[column].kind;
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    // Views see only the announced rows, not count().
    return parent.isValid() ? 0 : m_committed;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

bool GridModel::validCell(int row, int column) const
{
    // Bounded by count(), so the cell accessors also reach rows still held back from the views.
    return row >= 0 && row < count() && column >= 0 && column < m_columns.size();
}

QString GridModel::displayText(int row, int column) const
{
    // Expects a valid cell. Check boxes, pictures and progress bars have no display text; the
    // delegate draws them from other roles.
    switch (m_columns[column].kind) {
    case GridColumnKind::Increment:
        return QString::number(row + 1);
    case GridColumnKind::Text:
    case GridColumnKind::Hyperlink:
        return m_rows[size_t(row)].texts[size_t(m_textSlot[size_t(column)])];
    case GridColumnKind::Number:
        // Number cells keep their text and are parsed on every paint, so "1234567" shows as
        // "1,234,567" and unparsable text shows as "0".
        return groupedNumber(cellValue(row, column));
    case GridColumnKind::CheckBox:
    case GridColumnKind::Picture:
    case GridColumnKind::Progress:
        break;
    }
    return {};
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !validCell(index.row(), index.column()))
        return {};
    const int row = index.row();
    const int column = index.column();
    const GridColumn &def = m_columns[column];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, column);
    case Qt::CheckStateRole:
        if (def.kind == GridColumnKind::CheckBox)
            return cellValue(row, column) != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        // A colour set on the cell or its row wins over the column's text colour.
        if (const CellColor *color = cellColor(row, column))
            return QColor::fromRgba(color->rgba);
        if (def.textColor.isValid())
            return def.textColor;
        return {};
    case Qt::BackgroundRole:
        if (def.background.isValid())
            return def.background;
        return {};
    case Qt::TextAlignmentRole:
        // The column's horizontal alignment always comes with vertical centring.
        return QVariant::fromValue(def.alignment | Qt::AlignVCenter);
    case Qt::FontRole:
        if (def.kind == GridColumnKind::Hyperlink) {
            QFont font;
            font.setBold(true);
            font.setUnderline(true);
            return font;
        }
        return {};
    // Numeric kinds sort by value. Text kinds sort by stored text. Increment and Picture columns
    // give an empty string.
    case SortRole:
        if (holdsValue(def.kind))
            return cellValue(row, column);
        if (m_textSlot[size_t(column)] >= 0)
            return m_rows[size_t(row)].texts[size_t(m_textSlot[size_t(column)])];
        return QString();
    case PictureRole:
        if (m_pictureSlot[size_t(column)] >= 0)
            return m_rows[size_t(row)].pictures[size_t(m_pictureSlot[size_t(column)])];
        return {};
    case ProgressRole:
        if (def.kind == GridColumnKind::Progress)
            return int(cellValue(row, column));
        return {};
    default:
        return {};
    }
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the user's click on a check box comes in this way; the program
    // writes cells through setCellBool and friends.
    if (role != Qt::CheckStateRole || !index.isValid() || !validCell(index.row(), index.column())
        || kind(index.column()) != GridColumnKind::CheckBox)
        return false;
    // The cell is written before the signal, so receivers read the new state from the model.
    const bool checked = value.value<Qt::CheckState>() == Qt::Checked;
    setCellBool(index.row(), index.column(), checked);
    emit checkBoxToggled(index.row(), index.column(), checked);
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell is selectable and draggable. Only check-box columns are checkable, and none
    // is editable.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
        | Qt::ItemNeverHasChildren;
    if (kind(index.column()) == GridColumnKind::CheckBox)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void GridModel::sort(int column, Qt::SortOrder order)
{
    // With fewer than two rows there is nothing to reorder.
    if (column < 0 || column >= m_columns.size() || count() < 2)
        return;
    const GridSort how = m_columns[column].sort;
    if (how == GridSort::None)
        return;
    std::vector<int> newOrder(m_rows.size());
    std::iota(newOrder.begin(), newOrder.end(), 0);
    const bool descending = order == Qt::DescendingOrder;
    if (how == GridSort::Number) {
        std::vector<qint64> keys(m_rows.size());
        // A column without a text slot (Increment, Picture) gets key 0 for every row, so the
        // stable sort leaves the order as it is.
        const bool stored = m_textSlot[size_t(column)] >= 0;
        for (size_t r = 0; r < m_rows.size(); ++r)
            keys[r] = stored ? cellValue(int(r), column) : 0;
        // Descending order swaps the arguments instead of reversing the result, so rows with equal
        // keys keep their present order either way.
        std::stable_sort(newOrder.begin(), newOrder.end(), [&](int a, int b) {
            return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
        });
    } else {
        // One collator key per row, computed once from the displayed text and compared
        // case-insensitively, instead of collating the strings on every comparison.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(m_rows.size());
        for (size_t r = 0; r < m_rows.size(); ++r)
            keys.push_back(collator.sortKey(displayText(int(r), column)));
        std::stable_sort(newOrder.begin(), newOrder.end(), [&](int a, int b) {
            return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
        });
    }
    // The order covers every row in m_rows, including rows not yet announced.
    reorderIfChanged(newOrder);
}

void GridModel::beginUpdate()
{
    // Updates nest; only the outermost endUpdate announces anything.
    ++m_updateDepth;
}

void GridModel::endUpdate()
{
    // An endUpdate without a matching beginUpdate does nothing.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth > 0)
        return;
    // The rows inserted by commitRows are drawn from their insert, so the dirty range is clipped
    // to the rows the views had before it.
    const int known = m_committed;
    commitRows();
    m_dirtyBottom = std::min(m_dirtyBottom, known - 1);
    flushDirty();
}

void GridModel::commitRows()
{
    // Nothing is held back.
    if (m_committed >= count())
        return;
    // With 10 rows announced and 15 in total, rows 10..14 are inserted.
    beginInsertRows({}, m_committed, count() - 1);
    m_committed = count();
    endInsertRows();
}

GridModel::Row GridModel::makeRow() const
{
    Row row;
    // Number cells start as "0", the same text setCellText stores for an empty one.
    row.texts = std::make_unique<QString[]>(size_t(m_textCount));
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].kind == GridColumnKind::Number)
            row.texts[size_t(m_textSlot[size_t(c)])] = QStringLiteral("0");
    }
    // Values and pictures are allocated only when some column uses them; colours stay null until
    // one is set.
    if (m_valueCount > 0)
        row.values = std::make_unique<qint64[]>(size_t(m_valueCount));
    if (m_pictureCount > 0)
        row.pictures = std::make_unique<QPixmap[]>(size_t(m_pictureCount));
    return row;
}

int GridModel::addRows(int rowsToAdd)
{
    const int first = count();
    if (rowsToAdd <= 0)
        return first;
    // At least doubles the capacity, so a large batch or a series of small ones does not
    // reallocate the vector on every call.
    if (m_rows.capacity() < m_rows.size() + size_t(rowsToAdd))
        m_rows.reserve(std::max(m_rows.size() + size_t(rowsToAdd), m_rows.capacity() * 2));
    for (int i = 0; i < rowsToAdd; ++i)
        m_rows.push_back(makeRow());
    // Outside an update the new rows are announced at once.
    if (m_updateDepth == 0)
        commitRows();
    // For a count of zero or less this is count(), the index the next row would get.
    return first;
}

void GridModel::removeRowList(QList<int> rows)
{
    // Sorted, duplicates and out-of-range rows dropped, so the runs below are ascending and
    // distinct.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= count(); }),
               rows.end());
    // From the last run to the first, so the earlier indices stay valid.
    qsizetype end = rows.size();
    // Runs are found from the end: {2, 3, 4, 8} removes 8..8 first, then 2..4.
    while (end > 0) {
        qsizetype start = end - 1;
        while (start > 0 && rows[start - 1] == rows[start] - 1)
            --start;
        const int first = rows[start];
        const int last = rows[end - 1];
        end = start;
        // Rows the views have not seen yet go without a signal.
        const int announcedLast = std::min(last, m_committed - 1);
        if (first <= announcedLast) {
            beginRemoveRows({}, first, announcedLast);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
            m_committed -= announcedLast - first + 1;
            endRemoveRows();
        } else {
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        }
        // The rows from first on now hold different rows, so a pending dirty range that reached
        // them is stretched up to first.
        if (m_dirtyBottom >= first)
            m_dirtyTop = std::min(m_dirtyTop, first);
    }
}

void GridModel::clear()
{
    // Keeps the columns and their slots, unlike setColumns.
    beginResetModel();
    m_rows.clear();
    m_committed = 0;
    m_dirtyTop = INT_MAX;
    m_dirtyBottom = -1;
    endResetModel();
}

bool GridModel::reorderIfChanged(const std::vector<int> &newOrder)
{
    const size_t n = m_rows.size();
    if (newOrder.size() != n)
        return false;
    // The inverse of newOrder: for {2, 0, 1}, row 0 goes to 1, row 1 to 2 and row 2 to 0, so
    // newPositionOf is {1, 2, 0}.
    std::vector<int> newPositionOf(n, -1);
    bool changed = false;
    for (size_t pos = 0; pos < n; ++pos) {
        const int old = newOrder[pos];
        // An index out of range or used twice rejects the whole order before anything changes.
        if (old < 0 || size_t(old) >= n || newPositionOf[size_t(old)] != -1)
            return false; // not a permutation
        newPositionOf[size_t(old)] = int(pos);
        changed = changed || size_t(old) != pos;
    }
    if (!changed)
        return false;
    // Held rows are announced first, so that the views and the persistent indexes cover every row
    // the layout change moves.
    commitRows();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selection and current index are persistent indexes; each is sent to its row's new position.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to.append(index.isValid() ? createIndex(newPositionOf[size_t(index.row())], index.column())
                                  : QModelIndex());
    std::vector<Row> reordered;
    reordered.reserve(n);
    // Rows are moved, so their arrays change owner without being copied.
    for (const int old : newOrder)
        reordered.push_back(std::move(m_rows[size_t(old)]));
    m_rows.swap(reordered);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // A pending dirty range no longer matches its rows, so all rows are marked and flushDirty
    // clips them to the announced ones.
    if (m_dirtyBottom >= 0) {
        m_dirtyTop = 0;
        m_dirtyBottom = count() - 1;
    }
    return true;
}

std::vector<bool> GridModel::rowMask(const QList<int> &rows) const
{
    // Out-of-range rows are skipped and duplicates just mark the same entry again.
    std::vector<bool> mask(m_rows.size(), false);
    for (const int r : rows) {
        if (r >= 0 && r < count())
            mask[size_t(r)] = true;
    }
    return mask;
}

bool GridModel::moveRow(int from, int to)
{
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return false;
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // On 5 rows, from 1 to 3 gives {0, 2, 3, 1, 4}; from 3 to 1 gives {0, 3, 1, 2, 4}.
    if (from < to)
        std::rotate(order.begin() + from, order.begin() + from + 1, order.begin() + to + 1);
    else
        std::rotate(order.begin() + to, order.begin() + from, order.begin() + from + 1);
    return reorderIfChanged(order);
}

bool GridModel::moveRowsUp(const QList<int> &rows)
{
    std::vector<bool> mask = rowMask(rows);
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // limit is the highest position already taken by a marked row that moved or stayed. A marked
    // row steps up only past an unmarked row above limit. For marks {0, 1, 3}, rows 0 and 1 stay
    // and row 3 moves, giving {0, 1, 3, 2, 4}.
    int limit = -1;
    for (int i = 0; i < count(); ++i) {
        if (!mask[size_t(i)])
            continue;
        if (i - 1 > limit) {
            std::swap(order[size_t(i - 1)], order[size_t(i)]);
            // The mask is swapped with the order so it goes on describing the row at each
            // position.
            mask.swap(mask[size_t(i - 1)], mask[size_t(i)]);
            limit = i - 1;
        } else {
            limit = i;
        }
    }
    return reorderIfChanged(order);
}

bool GridModel::moveRowsDown(const QList<int> &rows)
{
    std::vector<bool> mask = rowMask(rows);
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // The mirror of moveRowsUp, walking from the bottom with limit starting past the last row.
    int limit = count();
    for (int i = count() - 1; i >= 0; --i) {
        if (!mask[size_t(i)])
            continue;
        if (i + 1 < limit) {
            std::swap(order[size_t(i + 1)], order[size_t(i)]);
            mask.swap(mask[size_t(i + 1)], mask[size_t(i)]);
            limit = i + 1;
        } else {
            limit = i;
        }
    }
    return reorderIfChanged(order);
}

bool GridModel::moveRowsToTop(const QList<int> &rows)
{
    const std::vector<bool> mask = rowMask(rows);
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable partition keeps the relative order within both the marked and the unmarked rows.
    std::stable_partition(order.begin(), order.end(), [&](int r) { return mask[size_t(r)]; });
    return reorderIfChanged(order);
}

bool GridModel::moveRowsToBottom(const QList<int> &rows)
{
    const std::vector<bool> mask = rowMask(rows);
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_partition(order.begin(), order.end(), [&](int r) { return !mask[size_t(r)]; });
    return reorderIfChanged(order);
}

bool GridModel::moveRowsTo(const QList<int> &rows, int destination)
{
    const std::vector<bool> mask = rowMask(rows);
    // A destination outside 0..count() is clamped to the nearest end.
    destination = std::clamp(destination, 0, count());
    std::vector<int> order;
    order.reserve(m_rows.size());
    auto keep = [&](int from, int to) {
        for (int r = from; r < to; ++r) {
            if (!mask[size_t(r)])
                order.push_back(r);
        }
    };
    // Unmarked rows before destination, then every marked row, then the rest. Rows {1, 4} to
    // destination 3 of 6 give {0, 2, 1, 4, 3, 5}.
    keep(0, destination);
    for (int r = 0; r < count(); ++r) {
        if (mask[size_t(r)])
            order.push_back(r);
    }
    keep(destination, count());
    return reorderIfChanged(order);
}

void GridModel::cellChanged(int row, int firstColumn, int lastColumn)
{
    // Held-back rows are drawn in full when their insert is announced.
    if (row >= m_committed)
        return; // announced with its insert
    if (m_updateDepth == 0) {
        emit dataChanged(index(row, firstColumn), index(row, lastColumn));
        return;
    }
    // The rectangle covers everything between the changes: (2, 1) and (5, 4) announce rows 2..5
    // and columns 1..4.
    m_dirtyTop = std::min(m_dirtyTop, row);
    m_dirtyBottom = std::max(m_dirtyBottom, row);
    m_dirtyLeft = std::min(m_dirtyLeft, firstColumn);
    m_dirtyRight = std::max(m_dirtyRight, lastColumn);
}

void GridModel::flushDirty()
{
    // Clipped to the announced rows and the current columns, then reset to empty whether or not
    // anything was emitted.
    const int bottom = std::min(m_dirtyBottom, m_committed - 1);
    const int right = std::min(m_dirtyRight, columnCount() - 1);
    if (m_dirtyTop <= bottom && m_dirtyLeft <= right)
        emit dataChanged(index(m_dirtyTop, m_dirtyLeft), index(bottom, right));
    m_dirtyTop = INT_MAX;
    m_dirtyBottom = -1;
    m_dirtyLeft = INT_MAX;
    m_dirtyRight = -1;
}

QString GridModel::cellText(int row, int column) const
{
    if (!validCell(row, column))
        return {};
    // Row numbers are computed, never stored.
    if (m_columns[column].kind == GridColumnKind::Increment)
        return QString::number(row + 1);
    const int slot = m_textSlot[size_t(column)];
    return slot >= 0 ? m_rows[size_t(row)].texts[size_t(slot)] : QString();
}

QString *GridModel::writableText(int row, int column)
{
    if (!validCell(row, column))
        return nullptr;
    const int slot = m_textSlot[size_t(column)];
    return slot >= 0 ? &m_rows[size_t(row)].texts[size_t(slot)] : nullptr;
}

// Expects a valid cell that has a value or a text slot; cellInt and data only call it for such
// kinds. Number text goes through numberValue; other text uses toLongLong, which gives 0 when it
// fails.
qint64 GridModel::cellValue(int row, int column) const
{
    const int slot = m_valueSlot[size_t(column)];
    if (slot >= 0)
        return m_rows[size_t(row)].values[size_t(slot)];
    const QString &text = m_rows[size_t(row)].texts[size_t(m_textSlot[size_t(column)])];
    return m_columns[column].kind == GridColumnKind::Number ? numberValue(text) : text.toLongLong();
}

void GridModel::setValue(int row, int column, qint64 value)
{
    // Increment and Picture columns have no text slot, so no value can be written to them.
    QString *text = writableText(row, column);
    if (!text)
        return;
    const int slot = m_valueSlot[size_t(column)];
    if (slot >= 0) {
        // Check boxes are stored as 0 or 1; a progress value is stored as given.
        if (m_columns[column].kind == GridColumnKind::CheckBox)
            value = value != 0 ? 1 : 0;
        m_rows[size_t(row)].values[size_t(slot)] = value;
    }
    *text = numberText(value);
    cellChanged(row, column, column);
}

void GridModel::setCellText(int row, int column, const QString &text)
{
    QString *target = writableText(row, column);
    if (!target)
        return;
    // For check boxes and progress bars the text becomes a value, so "abc" stores 0. Number text
    // is kept as written, and unparsable text shows as 0.
    switch (m_columns[column].kind) {
    case GridColumnKind::CheckBox:
    case GridColumnKind::Progress:
        setValue(row, column, numberValue(text));
        return;
    case GridColumnKind::Number:
        *target = text.isEmpty() ? QStringLiteral("0") : text;
        break;
    default:
        *target = text;
        break;
    }
    cellChanged(row, column, column);
}

bool GridModel::cellBool(int row, int column) const
{
    return cellInt(row, column) != 0;
}

void GridModel::setCellBool(int row, int column, bool value)
{
    setCellInt(row, column, value ? 1 : 0);
}

qint64 GridModel::cellInt(int row, int column) const
{
    if (!validCell(row, column))
        return 0;
    switch (m_columns[column].kind) {
    case GridColumnKind::Increment:
        return row + 1;
    case GridColumnKind::Picture:
        return 0;
    default:
        return cellValue(row, column);
    }
}

void GridModel::setCellInt(int row, int column, qint64 value)
{
    setValue(row, column, value);
}

QPixmap GridModel::cellObject(int row, int column) const
{
    if (!validCell(row, column) || m_pictureSlot[size_t(column)] < 0)
        return {};
    return m_rows[size_t(row)].pictures[size_t(m_pictureSlot[size_t(column)])];
}

void GridModel::setCellObject(int row, int column, const QPixmap &picture)
{
    if (!validCell(row, column) || m_pictureSlot[size_t(column)] < 0)
        return;
    m_rows[size_t(row)].pictures[size_t(m_pictureSlot[size_t(column)])] = picture;
    cellChanged(row, column, column);
}

const GridModel::CellColor *GridModel::cellColor(int row, int column) const
{
    const Row &r = m_rows[size_t(row)];
    // A cell has its own colour only when the row's colour array exists and that entry's flag is
    // set.
    return r.colors && r.colors[size_t(column)].set ? &r.colors[size_t(column)] : nullptr;
}

QColor GridModel::cellTextColor(int row, int column) const
{
    if (!validCell(row, column))
        return {};
    const CellColor *color = cellColor(row, column);
    return color ? QColor::fromRgba(color->rgba) : QColor();
}

void GridModel::setCellTextColor(int row, int column, const QColor &color)
{
    if (!validCell(row, column))
        return;
    Row &r = m_rows[size_t(row)];
    // An invalid colour on a row without a colour array allocates nothing, yet the cell is still
    // announced.
    if (!r.colors && color.isValid())
        r.colors = std::make_unique<CellColor[]>(size_t(m_columns.size()));
    if (r.colors)
        r.colors[size_t(column)] = {color.isValid() ? color.rgba() : 0, color.isValid()};
    cellChanged(row, column, column);
}

void GridModel::setRowTextColor(int row, const QColor &color)
{
    if (row < 0 || row >= count() || m_columns.isEmpty())
        return;
    Row &r = m_rows[size_t(row)];
    if (!color.isValid()) {
        // An invalid colour drops every colour of the row, so all its cells go back to their
        // column colours.
        r.colors.reset();
    } else {
        if (!r.colors)
            r.colors = std::make_unique<CellColor[]>(size_t(m_columns.size()));
        for (qsizetype c = 0; c < m_columns.size(); ++c)
            r.colors[size_t(c)] = {color.rgba(), true};
    }
    // The whole row, from the first column to the last, is announced as changed.
    cellChanged(row, 0, int(m_columns.size()) - 1);
}

} // namespace Platform

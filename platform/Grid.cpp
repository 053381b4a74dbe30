/*
 * Wraps a Qt table view around a GridModel and a GridDelegate, forwarding cell and row calls to
 * the model while keeping selection, current row, sorting, hyperlink clicks and drag-to-reorder in
 * the view. Selection works in whole rows, and the selection and current-row calls check row
 * numbers against the model's row count before use. A drag carries a text payload tagged with the
 * process and grid identity, so a drop is accepted only from the same grid. The drop slot chosen
 * in dragMoveEvent is drawn by paintEvent as a line. beginUpdate and endUpdate nest, and only the
 * outermost pair switches viewport painting off and on.
 */
#include "platform/Grid.h"

#include <algorithm>

#include <unistd.h>

#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include "platform/GridDelegate.h"
#include "platform/GridModel.h"

namespace Platform {
namespace {

// rowsOfDrag ignores any drag data that lacks this format.
const QString kRowDragMime = QStringLiteral("application/x-sorvane-grid-rows");
constexpr int kDefaultRowHeight = 51;
// Used as the header default and whenever a column's width is not positive (see applyColumnLooks).
constexpr int kDefaultColumnWidth = 100;
constexpr int kIndicatorWidth = 14;

// The narrow header left of the rows: marks the current row with a triangle.
class GridRowIndicator final : public QHeaderView
{
public:
    // Keeps the view so paintSection can read its current index; the header is parented to that
    // view.
    explicit GridRowIndicator(QTableView *view)
        : QHeaderView(Qt::Vertical, view)
        , m_view(view)
    {
    }

    // The base hint supplies the height; the width is pinned at 14 pixels so the strip stays
    // narrow.
    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        size.setWidth(kIndicatorWidth);
        return size;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // The base leaves the painter in a state that hides later drawing.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        // Only the current row's section gets a mark; with no current index nothing is drawn.
        const QModelIndex current = m_view->currentIndex();
        if (!current.isValid() || current.row() != logicalIndex)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::WindowText));
        const QPointF c = QRectF(rect).center();
        // A right-pointing triangle centred in the section, 5.5 pixels wide and 9 high, so it fits
        // the 14-pixel strip.
        const QPointF arrow[3] = {c + QPointF(-2.5, -4.5), c + QPointF(3, 0), c + QPointF(-2.5, 4.5)};
        painter->drawPolygon(arrow, 3);
        painter->restore();
    }

private:
    QTableView *m_view;
};

// Joins the process id and this grid's address as "pid:address", so a payload matches only a drag
// started by this grid object in this process; e.g. pid 4120 and a grid at 94000 give
// "4120:94000".
QByteArray dragOwnerTag(const Grid *grid)
{
    return QByteArray::number(qint64(::getpid())) + ':'
        + QByteArray::number(quint64(reinterpret_cast<quintptr>(grid)));
}

} // namespace

Grid::Grid(QWidget *parent)
    : QTableView(parent)
    , m_model(new GridModel(this))
    , m_delegate(new GridDelegate(this))
{
    setVerticalHeader(new GridRowIndicator(this));
    setModel(m_model);
    setItemDelegate(m_delegate);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(false); // drawn by paintEvent as a line between rows
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView *rows = verticalHeader();
    // Rows share one fixed height; a minimum of 1 lets setRowHeight go down to a single pixel.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(kDefaultRowHeight);

    QHeaderView *header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(true);
    // The indicator is shown but marks no column (-1) until a sortable header is clicked.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setStretchLastSection(false);
    header->setDefaultSectionSize(kDefaultColumnWidth);
    // Sorting goes through onHeaderClicked, so only columns with a sort mode react to a click.
    connect(header, &QHeaderView::sectionClicked, this, &Grid::onHeaderClicked);

    connect(m_model, &GridModel::checkBoxToggled, this, &Grid::checkBoxToggled);
    // The indicator's triangle follows the current row, so the header repaints on every
    // current-row change.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { verticalHeader()->viewport()->update(); });
}

Grid::~Grid() = default;

void Grid::setColumns(const GridColumns &columns)
{
    m_model->setColumns(columns);
    // The old sort column may not exist under the new columns, so the remembered sort and the
    // indicator are reset before widths and visibility are reapplied.
    m_sortColumn = -1;
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    applyColumnLooks();
}

const GridColumns &Grid::columns() const
{
    return m_model->columns();
}

void Grid::applyColumnLooks()
{
    const GridColumns &defs = m_model->columns();
    for (int c = 0; c < defs.size(); ++c) {
        horizontalHeader()->setSectionResizeMode(c, QHeaderView::Interactive);
        // A width of 0 or less falls back to 100 pixels; every column is made user-resizable.
        setColumnWidth(c, defs[c].width > 0 ? defs[c].width : kDefaultColumnWidth);
        setColumnHidden(c, !defs[c].visible);
    }
}

void Grid::setRowHeight(int pixels)
{
    // Values below 1 are raised to 1, matching the header's minimum section size; e.g. 0 or -5
    // give 1-pixel rows.
    verticalHeader()->setDefaultSectionSize(std::max(1, pixels));
}

int Grid::rowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void Grid::setGridLines(GridLines lines)
{
    // Both shows the view's own grid; Horizontal turns it off and has the delegate draw a line
    // under each cell, so at most one of the two is active.
    setShowGrid(lines == GridLines::Both);
    m_delegate->setHorizontalLines(lines == GridLines::Horizontal);
    viewport()->update();
}

void Grid::setBackgroundColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

int Grid::rowCount() const
{
    return m_model->count();
}

int Grid::addRow()
{
    return m_model->addRows(1);
}

int Grid::addRows(int count)
{
    return m_model->addRows(count);
}

void Grid::deleteRows(const QList<int> &rows)
{
    // Selected rows about to be deleted are dropped from the selection first; a sorted copy of
    // rows allows a binary search per selected row, and duplicates in rows do no harm. The
    // selection is rewritten only when at least one selected row is going away.
    const QList<int> selected = selectedRows();
    if (!selected.isEmpty()) {
        QList<int> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        QList<int> kept;
        for (const int r : selected) {
            if (!std::binary_search(sorted.begin(), sorted.end(), r))
                kept.append(r);
        }
        if (kept.size() != selected.size())
            setSelectedRows(kept);
    }
    m_model->removeRowList(rows);
}

void Grid::clearRows()
{
    m_model->clear();
}

void Grid::beginUpdate()
{
    // Only the outermost beginUpdate turns viewport painting off; nested calls only reach the
    // model.
    if (!m_model->isUpdating())
        viewport()->setUpdatesEnabled(false);
    m_model->beginUpdate();
}

void Grid::endUpdate()
{
    // An endUpdate without a matching begin does nothing.
    if (!m_model->isUpdating())
        return;
    m_model->endUpdate();
    // Painting resumes, with a repaint of both the cells and the row indicator, only once the
    // model reports the outermost update finished.
    if (!m_model->isUpdating()) {
        viewport()->setUpdatesEnabled(true);
        viewport()->update();
        verticalHeader()->viewport()->update();
    }
}

bool Grid::isUpdating() const
{
    return m_model->isUpdating();
}

QString Grid::cellText(int row, int column) const
{
    return m_model->cellText(row, column);
}

void Grid::setCellText(int row, int column, const QString &text)
{
    m_model->setCellText(row, column, text);
}

bool Grid::cellBool(int row, int column) const
{
    return m_model->cellBool(row, column);
}

void Grid::setCellBool(int row, int column, bool value)
{
    m_model->setCellBool(row, column, value);
}

qint64 Grid::cellInt(int row, int column) const
{
    return m_model->cellInt(row, column);
}

void Grid::setCellInt(int row, int column, qint64 value)
{
    m_model->setCellInt(row, column, value);
}

QPixmap Grid::cellObject(int row, int column) const
{
    return m_model->cellObject(row, column);
}

void Grid::setCellObject(int row, int column, const QPixmap &picture)
{
    m_model->setCellObject(row, column, picture);
}

QColor Grid::cellTextColor(int row, int column) const
{
    return m_model->cellTextColor(row, column);
}

void Grid::setCellTextColor(int row, int column, const QColor &color)
{
    m_model->setCellTextColor(row, column, color);
}

void Grid::setRowTextColor(int row, const QColor &color)
{
    m_model->setRowTextColor(row, color);
}

QList<int> Grid::selectedRows() const
{
    const int n = m_model->rowCount();
    // One flag per row merges overlapping ranges and ranges that span several columns of a row, so
    // each row appears once and the list comes out ascending; range ends are clamped to 0..n-1.
    std::vector<bool> marked(size_t(n), false);
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int r = std::max(0, range.top()); r <= std::min(range.bottom(), n - 1); ++r)
            marked[size_t(r)] = true;
    }
    QList<int> rows;
    for (int r = 0; r < n; ++r) {
        if (marked[size_t(r)])
            rows.append(r);
    }
    return rows;
}

int Grid::selectedCount() const
{
    return int(selectedRows().size());
}

bool Grid::isRowSelected(int row) const
{
    // Out-of-range rows give false without reaching the selection model.
    return row >= 0 && row < m_model->rowCount() && selectionModel()->rowIntersectsSelection(row, {});
}

void Grid::setRowSelected(int row, bool selected)
{
    // commitRows runs before the row count is read, as in the other selection calls below.
    m_model->commitRows();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QItemSelectionModel::SelectionFlags how =
        (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    selectionModel()->select(m_model->index(row, 0), how);
}

void Grid::setSelectedRows(const QList<int> &rows)
{
    m_model->commitRows();
    // Sorting lets adjacent numbers merge into one range per run. E.g. rows 7, 2, 3, 9, 3 with 8
    // rows sort to 2, 3, 3, 7, 9 and give ranges 2-3 and 7, while 9 is skipped as out of range.
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    const int n = m_model->rowCount();
    const int lastColumn = m_model->columnCount() - 1;
    QItemSelection selection;
    qsizetype i = 0;
    while (i < sorted.size()) {
        if (sorted[i] < 0 || sorted[i] >= n) {
            ++i;
            continue;
        }
        qsizetype j = i;
        // A run continues while the next number repeats or directly follows the last and is still
        // in range, so duplicates join the run.
        while (j + 1 < sorted.size() && sorted[j + 1] <= sorted[j] + 1 && sorted[j + 1] < n)
            ++j;
        selection.select(m_model->index(sorted[i], 0), m_model->index(sorted[j], lastColumn));
        i = j + 1;
    }
    // ClearAndSelect drops the old selection and applies the new one in a single change.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void Grid::selectAll()
{
    m_model->commitRows();
    QTableView::selectAll();
}

int Grid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void Grid::setCurrentRow(int row)
{
    m_model->commitRows();
    // An out-of-range row clears the current index; NoUpdate leaves the selection untouched.
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        return;
    }
    // The current column is kept, so changing the current row does not move focus to column 0.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
}

bool Grid::moveRow(int from, int to)
{
    return m_model->moveRow(from, to);
}

// Applies one of the model's list-move methods to the selected rows and, when anything moved,
// scrolls the current cell into view.
bool Grid::moveSelected(bool (GridModel::*move)(const QList<int> &))
{
    const bool moved = (m_model->*move)(selectedRows());
    if (moved && currentIndex().isValid())
        scrollTo(currentIndex());
    return moved;
}

bool Grid::moveSelectedRowsUp()
{
    return moveSelected(&GridModel::moveRowsUp);
}

bool Grid::moveSelectedRowsDown()
{
    return moveSelected(&GridModel::moveRowsDown);
}

bool Grid::moveSelectedRowsToTop()
{
    return moveSelected(&GridModel::moveRowsToTop);
}

bool Grid::moveSelectedRowsToBottom()
{
    return moveSelected(&GridModel::moveRowsToBottom);
}

void Grid::setColumnVisible(int column, bool visible)
{
    setColumnHidden(column, !visible);
}

bool Grid::isColumnVisible(int column) const
{
    return column >= 0 && column < m_model->columnCount() && !isColumnHidden(column);
}

void Grid::bestFitColumn(int column)
{
    m_model->commitRows();
    if (column < 0 || column >= m_model->columnCount() || m_model->rowCount() == 0)
        return;
    // Only rows on screen are measured: first is the top visible row, and last is the bottom
    // visible row or, when the rows end above the viewport's bottom, the model's last row.
    const int first = rowAt(0);
    if (first < 0)
        return;
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = m_model->rowCount() - 1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int widest = 0;
    for (int r = first; r <= last; ++r) {
        const QModelIndex index = m_model->index(r, column);
        // Each cell is measured through its own delegate with the view's item option.
        widest = std::max(widest, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    if (widest > 0)
        setColumnWidth(column, widest + (showGrid() ? 1 : 0));
}

QMimeData *Grid::createRowDragData() const
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // The payload is the owner tag followed by space-separated row numbers, e.g. "4120:94000 2 5
    // 6" for selected rows 2, 5 and 6. The caller owns the returned object; null means nothing is
    // selected.
    QByteArray payload = dragOwnerTag(this);
    for (const int r : rows)
        payload += ' ' + QByteArray::number(r);
    auto *mime = new QMimeData;
    mime->setData(kRowDragMime, payload);
    return mime;
}

QList<int> Grid::rowsOfDrag(const QMimeData *mime) const
{
    if (!mime || !mime->hasFormat(kRowDragMime))
        return {};
    const QList<QByteArray> parts = mime->data(kRowDragMime).split(' ');
    // Rows dragged from another grid or program are not ours to move.
    if (parts.isEmpty() || parts.first() != dragOwnerTag(this))
        return {};
    QList<int> rows;
    // Every part after the tag must be a row inside the model; one bad part rejects the whole
    // drag. A tag with no rows also yields an empty list, which the drag handlers refuse.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        bool ok = false;
        const int r = parts[i].toInt(&ok);
        if (!ok || r < 0 || r >= m_model->rowCount())
            return {};
        rows.append(r);
    }
    return rows;
}

// Returns the slot a drop goes to, 0..n, where a point in a row's lower half targets the slot
// after it. With 51-pixel rows and row 2 at y 102, y 130 passes 102 + 25 and gives 3, while y 120
// gives 2. A point on no row gives 0 above the top and n below the last row.
int Grid::dropPosition(const QPoint &pos) const
{
    const int n = m_model->rowCount();
    if (n == 0)
        return 0;
    const int row = rowAt(pos.y());
    if (row < 0)
        return pos.y() < 0 ? 0 : n;
    return pos.y() >= rowViewportPosition(row) + QTableView::rowHeight(row) / 2 ? row + 1 : row;
}

void Grid::startDrag(Qt::DropActions supportedActions)
{
    // The drag always offers a move, whatever actions the view passes.
    Q_UNUSED(supportedActions)
    QMimeData *mime = createRowDragData();
    if (!mime)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // The first dragged row, as far as it is on screen, follows the pointer.
    const int first = selectedRows().constFirst();
    // The row image is at most 400 pixels wide and clipped to the viewport; the hotspot keeps the
    // pointer at the spot where it grabbed the row. A row scrolled out of view sets no pixmap.
    const QRect shown = QRect(0, rowViewportPosition(first), std::min(viewport()->width(), 400),
                              QTableView::rowHeight(first))
                            .intersected(viewport()->rect());
    if (!shown.isEmpty()) {
        drag->setPixmap(viewport()->grab(shown));
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - shown.topLeft());
    }
    // The drop moves the rows itself, so the drag's result is not needed.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void Grid::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag from elsewhere, or one naming rows no longer in the model, is refused on entry.
    if (rowsOfDrag(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Dragging state begins here and is reset to NoState in dragLeaveEvent and dropEvent.
    setState(QAbstractItemView::DraggingState);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void Grid::dragMoveEvent(QDragMoveEvent *event)
{
    if (rowsOfDrag(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int dropRow = dropPosition(pos);
    // The viewport repaints only when the drop slot changes, not on every move.
    if (dropRow != m_dropRow) {
        m_dropRow = dropRow;
        viewport()->update();
    }
    if (hasAutoScroll()) {
        const int margin = autoScrollMargin();
        // Auto-scroll starts when the pointer comes within the margin of the top or bottom edge.
        if (pos.y() < margin || pos.y() > viewport()->height() - margin)
            startAutoScroll();
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void Grid::dragLeaveEvent(QDragLeaveEvent *event)
{
    // Stops scrolling, leaves dragging state and clears the slot so the next paint draws no line.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    m_dropRow = -1;
    viewport()->update();
    event->accept();
}

void Grid::dropEvent(QDropEvent *event)
{
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    // The line is cleared before the payload is checked, so a refused drop leaves nothing on
    // screen.
    m_dropRow = -1;
    viewport()->update();
    const QList<int> rows = rowsOfDrag(event->mimeData());
    if (rows.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The rows go to the slot under the drop point; rowsMovedByDrag is emitted only when the model
    // reports that rows moved.
    if (m_model->moveRowsTo(rows, dropPosition(event->position().toPoint())))
        emit rowsMovedByDrag();
}

void Grid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (m_dropRow < 0 || m_model->rowCount() == 0)
        return;
    const int n = m_model->rowCount();
    // The line sits on the top edge of the slot's row, or on the bottom pixel of the last row when
    // the slot is n, after all rows.
    const int y = m_dropRow < n ? rowViewportPosition(m_dropRow)
                                : rowViewportPosition(n - 1) + QTableView::rowHeight(n - 1) - 1;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}

bool Grid::isHyperlinkAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    // A link cell with empty text is not treated as a link.
    return index.isValid() && m_model->kind(index.column()) == GridColumnKind::Hyperlink
        && !m_model->cellText(index.row(), index.column()).isEmpty();
}

void Grid::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // A left press on a link is kept as a persistent index, which follows its row if rows move
    // before the release.
    m_linkPressed = (event->button() == Qt::LeftButton && isHyperlinkAt(pos)) ? QPersistentModelIndex(indexAt(pos))
                                                                             : QPersistentModelIndex();
    QTableView::mousePressEvent(event);
}

void Grid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    const QPersistentModelIndex pressed = m_linkPressed;
    // The pressed link is cleared before any emit, so each press yields at most one click.
    m_linkPressed = QPersistentModelIndex();
    if (event->button() != Qt::LeftButton || !pressed.isValid())
        return;
    // The click counts only when the release lands on the same cell as the press.
    if (indexAt(event->position().toPoint()) == QModelIndex(pressed))
        emit hyperlinkClicked(pressed.row(), pressed.column());
}

void Grid::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    // The cursor changes only while no button is held, so a drag or a selection sweep keeps its
    // cursor.
    if (event->buttons() == Qt::NoButton) {
        if (isHyperlinkAt(event->position().toPoint()))
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
    }
}

void Grid::onHeaderClicked(int column)
{
    QHeaderView *header = horizontalHeader();
    // A column is sortable when it is in range and its sort mode is not None.
    const bool sortable = column >= 0 && column < m_model->columnCount()
        && m_model->columns()[column].sort != GridSort::None;
    if (!sortable) {
        // The header flips its indicator on every click; put it back.
        header->setSortIndicator(m_sortColumn, m_sortOrder);
        return;
    }
    // A click on the column already sorted ascending turns it descending; any other click,
    // including one on a new column, sorts ascending. E.g. three clicks on column 2 give
    // ascending, descending, ascending.
    m_sortOrder = (column == m_sortColumn && m_sortOrder == Qt::AscendingOrder) ? Qt::DescendingOrder
                                                                                 : Qt::AscendingOrder;
    m_sortColumn = column;
    header->setSortIndicator(column, m_sortOrder);
    m_model->sort(column, m_sortOrder);
}

GridUpdateLocker::GridUpdateLocker(Grid *grid)
    : m_grid(grid)
{
    // A null grid makes the locker do nothing on both ends.
    if (m_grid)
        m_grid->beginUpdate();
}

GridUpdateLocker::~GridUpdateLocker()
{
    if (m_grid)
        m_grid->endUpdate();
}

} // namespace Platform

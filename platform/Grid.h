#pragma once

#include <QList>
#include <QPixmap>
#include <QTableView>

#include "platform/GridColumn.h"

class QMimeData;

namespace Platform {

class GridDelegate;
class GridModel;

// The program's grid: a table of rows with typed columns (see GridColumn),
// whole-row multi-selection, rows dragged to a new place, a header whose
// click sorts the sortable columns, and the row operations the windows use.
// Rows and columns count from 0; cells are addressed (row, column).
// Everything runs on the window thread.
class Grid final : public QTableView
{
    Q_OBJECT

public:
    enum class GridLines { Both, Horizontal };

    explicit Grid(QWidget *parent = nullptr);
    ~Grid() override;

    // Set before the first row: rows already there are dropped.
    void setColumns(const GridColumns &columns);
    const GridColumns &columns() const;
    GridModel *gridModel() const { return m_model; }

    using QTableView::rowHeight;
    using QTableView::setRowHeight;
    // The height of every row.
    void setRowHeight(int pixels);
    int rowHeight() const;
    void setGridLines(GridLines lines);
    void setBackgroundColor(const QColor &color);

    // Rows, including those added inside the current update.
    int rowCount() const;
    int addRow();
    int addRows(int count);
    void deleteRows(const QList<int> &rows);
    void clearRows();

    // Nested; the outermost end announces the rows added and the cells
    // changed meanwhile at once and repaints the grid once.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const;

    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString &text);
    bool cellBool(int row, int column) const;
    void setCellBool(int row, int column, bool value);
    qint64 cellInt(int row, int column) const;
    void setCellInt(int row, int column, qint64 value);
    // The picture belongs to the grid and goes with its row.
    QPixmap cellObject(int row, int column) const;
    void setCellObject(int row, int column, const QPixmap &picture);
    // An invalid colour gives the cell back the column's own text colour
    // (the window-text colour unless the column sets one, as links do).
    QColor cellTextColor(int row, int column) const;
    void setCellTextColor(int row, int column, const QColor &color);
    void setRowTextColor(int row, const QColor &color);

    // Ascending row numbers.
    QList<int> selectedRows() const;
    int selectedCount() const;
    bool isRowSelected(int row) const;
    void setRowSelected(int row, bool selected);
    // Replaces the whole selection in one step.
    void setSelectedRows(const QList<int> &rows);
    void selectAll() override;
    // -1 when there is none.
    int currentRow() const;
    void setCurrentRow(int row);

    // Moves keep the selection and the current row with their rows.
    bool moveRow(int from, int to);
    bool moveSelectedRowsUp();
    bool moveSelectedRowsDown();
    bool moveSelectedRowsToTop();
    bool moveSelectedRowsToBottom();

    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;
    // Fits the column to its widest cell among the rows on screen; the
    // caption is not measured. Nothing happens when no row is on screen.
    void bestFitColumn(int column);

    // What a drag of the selected rows carries; a drop of it on this grid
    // moves the rows there.
    QMimeData *createRowDragData() const;

signals:
    // The user clicked a check box (or pressed Space on it). The cell
    // already holds the new state; writes by the program raise nothing.
    void checkBoxToggled(int row, int column, bool checked);
    // A left click on a link cell with text.
    void hyperlinkClicked(int row, int column);
    // The user dropped dragged rows at a new place.
    void rowsMovedByDrag();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool moveSelected(bool (GridModel::*move)(const QList<int> &));
    QList<int> rowsOfDrag(const QMimeData *mime) const;
    int dropPosition(const QPoint &pos) const;
    void onHeaderClicked(int column);
    bool isHyperlinkAt(const QPoint &pos) const;
    void applyColumnLooks();

    GridModel *m_model = nullptr;
    GridDelegate *m_delegate = nullptr;
    int m_dropRow = -1;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QPersistentModelIndex m_linkPressed;
};

// Holds a grid in update mode for a scope, so an early return or an
// exception still ends the update.
class GridUpdateLocker final
{
public:
    explicit GridUpdateLocker(Grid *grid);
    ~GridUpdateLocker();
    Q_DISABLE_COPY_MOVE(GridUpdateLocker)

private:
    Grid *m_grid;
};

} // namespace Platform

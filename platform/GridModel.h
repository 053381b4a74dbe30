#pragma once

#include <climits>
#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QPixmap>

#include "platform/GridColumn.h"

namespace Platform {

// The rows of a Grid, column kinds taken from its GridColumn list.
// Lives on the window thread only.
//
// Rows added inside an update are held back from the views and announced
// with one insert when the outermost update ends; cell changes inside an
// update are announced with one dataChanged over the rectangle they cover.
// The grid's own API (count(), the cell accessors) always sees every row.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        SortRole = Qt::UserRole + 1, // the raw value sorting compares
        PictureRole,                 // QPixmap of a Picture cell
        ProgressRole,                // int percentage of a Progress cell
    };

    explicit GridModel(QObject *parent = nullptr);
    ~GridModel() override;

    // Set before the first row: rows already there are dropped.
    void setColumns(const GridColumns &columns);
    const GridColumns &columns() const { return m_columns; }
    GridColumnKind kind(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Every row, including rows not yet announced to the views.
    int count() const { return int(m_rows.size()); }

    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }
    // Announces rows held back by an update; the views need them before
    // they can select or scroll to them.
    void commitRows();

    // Appends count rows with empty cells; returns the index of the first.
    int addRows(int count);
    // Removes the given rows (any order, duplicates ignored), one removal
    // per run of adjacent rows.
    void removeRowList(QList<int> rows);
    void clear();

    bool moveRow(int from, int to);
    // The rows move as blocks: they keep their order, never pass one
    // another, and a row that cannot move holds back the ones behind it.
    bool moveRowsUp(const QList<int> &rows);
    bool moveRowsDown(const QList<int> &rows);
    bool moveRowsToTop(const QList<int> &rows);
    bool moveRowsToBottom(const QList<int> &rows);
    // Puts the rows, in their order, before the row now at destination
    // (count() for the end).
    bool moveRowsTo(const QList<int> &rows, int destination);

    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString &text);
    bool cellBool(int row, int column) const;
    void setCellBool(int row, int column, bool value);
    qint64 cellInt(int row, int column) const;
    void setCellInt(int row, int column, qint64 value);
    QPixmap cellObject(int row, int column) const;
    void setCellObject(int row, int column, const QPixmap &picture);
    // An invalid colour brings back the column's own colour.
    QColor cellTextColor(int row, int column) const;
    void setCellTextColor(int row, int column, const QColor &color);
    void setRowTextColor(int row, const QColor &color);

signals:
    // The user changed a check box; the cell already holds the new state.
    void checkBoxToggled(int row, int column, bool checked);

private:
    struct CellColor
    {
        QRgb rgba = 0;
        bool set = false;
    };
    // One row's cells, each kind in its own array so that a row holds no
    // space its columns do not use: texts for every written column, values
    // for check boxes and progress bars, pictures, and colours only once a
    // cell of the row gets one of its own.
    struct Row
    {
        std::unique_ptr<QString[]> texts;
        std::unique_ptr<qint64[]> values;
        std::unique_ptr<QPixmap[]> pictures;
        std::unique_ptr<CellColor[]> colors;
    };

    bool validCell(int row, int column) const;
    Row makeRow() const;
    // Null for a cell the program may not write (row numbers, pictures).
    QString *writableText(int row, int column);
    qint64 cellValue(int row, int column) const;
    void setValue(int row, int column, qint64 value);
    const CellColor *cellColor(int row, int column) const;
    void cellChanged(int row, int firstColumn, int lastColumn);
    void flushDirty();
    QString displayText(int row, int column) const;
    // newOrder[i] is the current index of the row that goes to position i;
    // an order that is no permutation of 0 .. count() - 1 moves nothing.
    // Selection and current row follow their rows. False when no row moved.
    bool reorderIfChanged(const std::vector<int> &newOrder);
    std::vector<bool> rowMask(const QList<int> &rows) const;

    GridColumns m_columns;
    // Per column, the index into a row's array of that kind, or -1.
    std::vector<int> m_textSlot;
    std::vector<int> m_valueSlot;
    std::vector<int> m_pictureSlot;
    int m_textCount = 0;
    int m_valueCount = 0;
    int m_pictureCount = 0;
    std::vector<Row> m_rows;
    int m_committed = 0; // rows the views know about
    int m_updateDepth = 0;
    int m_dirtyTop = INT_MAX;
    int m_dirtyBottom = -1;
    int m_dirtyLeft = INT_MAX;
    int m_dirtyRight = -1;
};

} // namespace Platform

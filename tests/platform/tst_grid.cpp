/*
 * Exercises Platform::Grid, a table view set up from a list of column specs. It goes through the
 * grid's own row and cell calls, its model's signals and real mouse, drag and paint events. init
 * builds a fresh grid with eight columns for each test: one of every kind plus a text column with
 * a wide caption. Tests that need real layout or pixels show the grid at a fixed size first. Rows
 * are named A, B, C and so on in the Name column, so row order, selection and moves compare as
 * short strings.
 */
#include <stdexcept>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include "platform/Grid.h"
#include "platform/GridModel.h"

using namespace Qt::Literals::StringLiterals;
using Platform::Grid;
using Platform::GridColumn;
using Platform::GridColumnKind;
using Platform::GridColumns;
using Platform::GridSort;

namespace {

// Column positions in testColumns order; ColCount is the number of columns, so the last model
// column is ColCount - 1.
enum Col { Inc, Check, Pic, Name, Size, Link, Progress, Note, ColCount };

// Fuchsia marks row text colour, cream is the Progress column's background and blue is the Link
// column's text colour; the pixel tests look for these exact values.
const QColor kFuchsia(255, 0, 255);
const QColor kCream(0xFF, 0xFB, 0xF0);
const QColor kBlue(0, 0, 255);

GridColumns testColumns()
{
    auto col = [](GridColumnKind kind, const QString &caption, int width, GridSort sort) {
        GridColumn c;
        c.kind = kind;
        c.caption = caption;
        c.width = width;
        c.sort = sort;
        return c;
    };
    GridColumns cols;
    // The last caption is far wider than any cell text, so bestFit can tell whether the caption
    // was measured.
    cols << col(GridColumnKind::Increment, u"#"_s, 40, GridSort::None)
         << col(GridColumnKind::CheckBox, u"Tick"_s, 32, GridSort::None)
         << col(GridColumnKind::Picture, u"Icon"_s, 52, GridSort::None)
         << col(GridColumnKind::Text, u"Name"_s, 100, GridSort::Text)
         << col(GridColumnKind::Number, u"Size"_s, 100, GridSort::Number)
         << col(GridColumnKind::Hyperlink, u"Link"_s, 80, GridSort::None)
         << col(GridColumnKind::Progress, u"Progress"_s, 100, GridSort::None)
         << col(GridColumnKind::Text, u"A caption far wider than any cell below it"_s, 300, GridSort::None);
    // These column-wide colours let tests check that a row colour overrides the Link column's blue
    // and that an empty progress cell shows only cream.
    cols[Link].textColor = kBlue;
    cols[Progress].background = kCream;
    return cols;
}

// Rows named "A", "B", ... so that a move shows as a string.
void fill(Grid &grid, int count)
{
    for (int i = 0; i < count; ++i) {
        const int r = grid.addRow();
        // Row i gets the letter 'A' + i, so up to 26 rows stay distinct.
        grid.setCellText(r, Name, QString(QChar(u'A' + i)));
    }
}

QString order(const Grid &grid)
{
    QString out;
    for (int r = 0; r < grid.rowCount(); ++r)
        out += grid.cellText(r, Name);
    return out;
}

QList<int> rowsOf(const Grid &grid, const QString &names)
{
    QList<int> rows;
    const QString all = order(grid);
    // A name not in the grid gives -1 from indexOf, and the rows come back in the order of the
    // names given, not sorted.
    for (const QChar c : names)
        rows << int(all.indexOf(c));
    return rows;
}

QRect cellRect(const Grid &grid, int row, int column)
{
    return grid.visualRect(grid.model()->index(row, column));
}

// Whether any pixel of the cell, inside its grid line, has exactly this colour.
bool cellHasColor(const QImage &image, const QRect &rect, const QColor &color)
{
    // The loops skip the outermost pixel on each side, so the grid line around the cell is never
    // counted.
    for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
        for (int x = rect.left() + 1; x < rect.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
        }
    }
    return false;
}

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and destroyed in cleanup, so each test starts with an empty grid in the C
    // locale.
    std::unique_ptr<Grid> m_grid;

    Grid &shownGrid(int rows)
    {
        m_grid->resize(900, 400);
        fill(*m_grid, rows);
        m_grid->show();
        // qFatal instead of QVERIFY, since QVERIFY returns from the function and this one must
        // return a reference.
        if (!QTest::qWaitForWindowExposed(m_grid.get()))
            qFatal("grid not exposed");
        return *m_grid;
    }

    QImage viewportImage() { return m_grid->viewport()->grab().toImage(); }

private slots:
    void init()
    {
        // Fixes number formatting to comma thousands separators; thousands sets its own locale on
        // top of this for each row.
        QLocale::setDefault(QLocale::c());
        m_grid = std::make_unique<Grid>();
        m_grid->setColumns(testColumns());
    }
    void cleanup() { m_grid.reset(); }

    void looks()
    {
        Grid &grid = *m_grid;
        fill(grid, 3);
        // Rows are 51 pixels high, both through the grid and through QTableView's own per-row
        // height, and column widths come from the spec.
        QCOMPARE(grid.rowHeight(), 51);
        QCOMPARE(grid.QTableView::rowHeight(2), 51);
        QCOMPARE(grid.columnWidth(Pic), 52);
        QCOMPARE(grid.model()->headerData(Size, Qt::Horizontal).toString(), u"Size"_s);
        QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid.selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(grid.isColumnVisible(Note));
        grid.setColumnVisible(Note, false);
        QVERIFY(!grid.isColumnVisible(Note));
        grid.setCellText(0, Note, u"kept"_s);
        QCOMPARE(grid.cellText(0, Note), u"kept"_s); // hidden cells keep their text
    }

    void cells()
    {
        Grid &grid = *m_grid;
        fill(grid, 2);
        // The increment column shows the row's position, counting from 1.
        QCOMPARE(grid.cellText(1, Inc), u"2"_s);
        grid.setCellText(1, Inc, u"9"_s); // drawn by the grid, never written
        QCOMPARE(grid.cellText(1, Inc), u"2"_s);

        QVERIFY(!grid.cellBool(0, Check));
        grid.setCellBool(0, Check, true);
        QVERIFY(grid.cellBool(0, Check));
        QCOMPARE(grid.model()->index(0, Check).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

        QCOMPARE(grid.cellText(0, Size), u"0"_s); // a number cell starts at "0"
        // 4294967296 is 2^32, so the number cell must keep a value beyond 32 bits both as text and
        // as an integer.
        grid.setCellText(0, Size, u"4294967296"_s);
        QCOMPARE(grid.cellText(0, Size), u"4294967296"_s);
        QCOMPARE(grid.cellInt(0, Size), Q_INT64_C(4294967296));

        // A progress cell stores its value as an integer and also reads it back as text.
        grid.setCellInt(0, Progress, 42);
        QCOMPARE(grid.cellInt(0, Progress), 42);
        QCOMPARE(grid.cellText(0, Progress), u"42"_s);

        QPixmap icon(48, 48);
        icon.fill(Qt::red);
        grid.setCellObject(0, Pic, icon);
        // The cache key matches, so the cell holds the same pixmap data and not a new image.
        QCOMPARE(grid.cellObject(0, Pic).cacheKey(), icon.cacheKey());
        QVERIFY(grid.cellObject(1, Pic).isNull());
        grid.setCellObject(0, Name, icon); // not a picture column
        QVERIFY(grid.cellObject(0, Name).isNull());

        // Out of range reads give defaults and writes go nowhere.
        grid.setCellText(5, Name, u"x"_s);
        // Column 99 does not exist; like row 5, the write is dropped and the row count stays at 2.
        grid.setCellText(0, 99, u"x"_s);
        QCOMPARE(grid.cellText(5, Name), QString());
        QCOMPARE(grid.cellText(-1, Name), QString());
        QVERIFY(!grid.cellBool(7, Check));
        QCOMPARE(grid.rowCount(), 2);
    }

    void newColumnsStartWithoutRows()
    {
        Grid &grid = *m_grid;
        fill(grid, 3);
        GridColumns fewer = testColumns();
        fewer.removeAt(Check); // every later column changes its storage slot
        // Setting columns drops every row, both in the grid and in the model.
        grid.setColumns(fewer);
        QCOMPARE(grid.rowCount(), 0);
        QCOMPARE(grid.model()->rowCount(), 0);
        const int row = grid.addRow();
        // After Check is removed, Name sits at index Name - 1 and Size at Size - 1, and a new
        // number cell again starts at "0".
        grid.setCellText(row, Name - 1, u"A"_s);
        QCOMPARE(grid.cellText(row, Name - 1), u"A"_s);
        QCOMPARE(grid.cellText(row, Size - 1), u"0"_s);
    }

    void thousands_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << u"C"_s << u"0"_s << u"0"_s;
        // An empty or unparsable stored value is shown as 0, and a negative value keeps its sign
        // ahead of the grouped digits.
        QTest::newRow("empty shows 0") << u"C"_s << QString() << u"0"_s;
        QTest::newRow("three digits") << u"C"_s << u"999"_s << u"999"_s;
        QTest::newRow("four digits") << u"C"_s << u"1000"_s << u"1,000"_s;
        QTest::newRow("seven digits") << u"C"_s << u"1234567"_s << u"1,234,567"_s;
        QTest::newRow("over 4 GiB") << u"C"_s << u"4294967297"_s << u"4,294,967,297"_s;
        QTest::newRow("negative") << u"C"_s << u"-1234"_s << u"-1,234"_s;
        QTest::newRow("not a number") << u"C"_s << u"12ab"_s << u"0"_s;
        QTest::newRow("german separator") << u"de_DE"_s << u"1234567"_s << u"1.234.567"_s;
    }

    void thousands()
    {
        QFETCH(QString, locale);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // The shown text follows the default locale set here, as the "." separators of the German
        // row show.
        QLocale::setDefault(QLocale(locale));
        fill(*m_grid, 1);
        m_grid->setCellText(0, Size, stored);
        // The display role gives the formatted text, while cellText returns the stored text, as
        // the cells test shows for Size.
        QCOMPARE(m_grid->model()->index(0, Size).data().toString(), shown);
    }

    void sortByHeader()
    {
        Grid &grid = shownGrid(6);
        // Row sizes are A 100, B 9, C 25, D 1000000, E 25 and F 0. Ascending by number gives F B C
        // E A D, where text order would put 1000000 before 25; C stays ahead of E because they are
        // equal.
        const QStringList sizes{u"100"_s, u"9"_s, u"25"_s, u"1000000"_s, u"25"_s, u"0"_s};
        for (int r = 0; r < 6; ++r)
            grid.setCellText(r, Size, sizes[r]);
        QHeaderView *header = grid.horizontalHeader();
        // A point 10 pixels into the Size section and halfway down the header hits that section's
        // caption.
        const QPoint sizeHeader(header->sectionViewportPosition(Size) + 10, header->height() / 2);

        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
        QCOMPARE(order(grid), u"FBCEAD"_s); // numeric; equal sizes keep their order
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
        // The second click reverses to descending, D A C E B F, with C still ahead of E.
        QCOMPARE(order(grid), u"DACEBF"_s);
        QCOMPARE(header->sortIndicatorSection(), int(Size));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

        // A column that does not sort leaves rows and indicator alone.
        const QPoint linkHeader(header->sectionViewportPosition(Link) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, linkHeader);
        QCOMPARE(order(grid), u"DACEBF"_s);
        QCOMPARE(header->sortIndicatorSection(), int(Size));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void sortKeepsSelectionAndText()
    {
        Grid &grid = *m_grid;
        const QStringList names{u"banana"_s, u"Apple"_s, u"cherry"_s, u"apple"_s};
        for (const QString &n : names)
            grid.setCellText(grid.addRow(), Name, n);
        // Selection and current row are set before sorting so the test can see them follow cherry
        // from row 2 to row 3.
        grid.setSelectedRows({2}); // cherry
        grid.setCurrentRow(2);
        grid.sortByColumn(Name, Qt::AscendingOrder);
        QStringList sorted;
        for (int r = 0; r < grid.rowCount(); ++r)
            sorted << grid.cellText(r, Name);
        // Letter case does not count; equal names keep their order.
        QCOMPARE(sorted, (QStringList{u"Apple"_s, u"apple"_s, u"banana"_s, u"cherry"_s}));
        QCOMPARE(grid.selectedRows(), QList<int>{3});
        QCOMPARE(grid.currentRow(), 3);
    }

    void updateBatches()
    {
        Grid &grid = *m_grid;
        fill(grid, 2);
        auto *model = grid.gridModel();
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

        // Updates nest: only the endUpdate that matches the first beginUpdate sends the changes to
        // the model.
        grid.beginUpdate();
        grid.beginUpdate();
        grid.setCellText(0, Name, u"x"_s);
        grid.setRowTextColor(1, kFuchsia);
        // addRows returns the first new row, here 2, after the two filled rows.
        const int first = grid.addRows(3);
        QCOMPARE(first, 2);
        grid.setCellText(4, Name, u"new"_s);
        QCOMPARE(grid.rowCount(), 5);
        QCOMPARE(grid.cellText(4, Name), u"new"_s);
        QCOMPARE(model->rowCount(), 2); // the views have not seen them yet
        grid.endUpdate();
        QVERIFY(grid.isUpdating());
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(changed.count(), 0);
        grid.endUpdate();
        QVERIFY(!grid.isUpdating());
        grid.endUpdate(); // one too many is harmless

        QCOMPARE(model->rowCount(), 5);
        QCOMPARE(inserted.count(), 1);
        // The three new rows arrive as one insert of rows 2 to 4; the edit to new row 4 travels
        // with that insert and is not a separate data change.
        QCOMPARE(inserted[0][1].toInt(), 2);
        QCOMPARE(inserted[0][2].toInt(), 4);
        QCOMPARE(changed.count(), 1); // one rectangle over both changed rows
        QCOMPARE(changed[0][0].value<QModelIndex>(), model->index(0, 0));
        // The rectangle runs from row 0, column 0 to row 1 in the last column, covering the text
        // change and the whole recoloured row.
        QCOMPARE(changed[0][1].value<QModelIndex>(), model->index(1, ColCount - 1));

        // Outside an update every change is announced at once.
        grid.setCellText(3, Name, u"y"_s);
        QCOMPARE(changed.count(), 2);
        grid.addRow();
        QCOMPARE(inserted.count(), 2);
    }

    void updateLockerEndsOnError()
    {
        Grid &grid = *m_grid;
        try {
            // GridUpdateLocker begins an update when built and ends it when destroyed, so the
            // exception leaves the grid out of update with both rows in the model.
            Platform::GridUpdateLocker lock(&grid);
            fill(grid, 2);
            throw std::runtime_error("load failed");
        } catch (const std::runtime_error &) {
        }
        QVERIFY(!grid.isUpdating());
        QCOMPARE(grid.model()->rowCount(), 2);
    }

    void tenThousandRowsInOneInsert()
    {
        Grid &grid = *m_grid;
        QSignalSpy inserted(grid.gridModel(), &QAbstractItemModel::rowsInserted);
        QPixmap icon(48, 48);
        icon.fill(Qt::cyan);
        {
            Platform::GridUpdateLocker lock(&grid);
            // Ten thousand rows, each with a picture and two texts, are all added inside one
            // locker.
            for (int i = 0; i < 10000; ++i) {
                const int r = grid.addRow();
                grid.setCellObject(r, Pic, icon);
                grid.setCellText(r, Name, QString::number(i));
                grid.setCellText(r, Size, QString::number(i * 1000));
            }
        }
        // All rows come in one rowsInserted, and the increment column of row 9999 shows 10000.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(grid.model()->rowCount(), 10000);
        QCOMPARE(grid.cellText(9999, Name), u"9999"_s);
        QCOMPARE(grid.model()->index(9999, Inc).data().toString(), u"10000"_s);
    }

    void selection()
    {
        Grid &grid = *m_grid;
        fill(grid, 6);
        QCOMPARE(grid.selectedCount(), 0);
        QCOMPARE(grid.currentRow(), -1);
        // Row 9 does not exist and is dropped; the rest read back sorted.
        grid.setSelectedRows({4, 1, 2, 9});
        QCOMPARE(grid.selectedRows(), (QList<int>{1, 2, 4}));
        grid.setRowSelected(2, false);
        grid.setRowSelected(5, true);
        QCOMPARE(grid.selectedRows(), (QList<int>{1, 4, 5}));
        QVERIFY(grid.isRowSelected(4));
        QVERIFY(!grid.isRowSelected(2));
        grid.setCurrentRow(4);
        QCOMPARE(grid.currentRow(), 4);

        // Rows added inside an update can be selected before it ends.
        grid.beginUpdate();
        fill(grid, 2);
        // selectAll inside the update reaches rows the model has not yet been told about, which
        // gives 8 once the update ends.
        grid.selectAll();
        grid.endUpdate();
        QCOMPARE(grid.selectedCount(), 8);
    }

    void moves_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("selected"); // names of the selected rows
        QTest::addColumn<QString>("after");
        // Worked case: with A, B and E selected, A cannot rise and B is blocked by A, so only E
        // passes D, giving ABCEDF.
        QTest::newRow("up, first rows blocked") << u"up"_s << 6 << u"ABE"_s << u"ABCEDF"_s;
        QTest::newRow("up, adjacent block") << u"up"_s << 6 << u"CD"_s << u"ACDBEF"_s;
        QTest::newRow("up, single") << u"up"_s << 6 << u"D"_s << u"ABDCEF"_s;
        QTest::newRow("up, first row") << u"up"_s << 6 << u"A"_s << u"ABCDEF"_s;
        // With C, E and F moving down, F is last and E is blocked by F, so only C passes D, giving
        // ABDCEF.
        QTest::newRow("down, last rows blocked") << u"down"_s << 6 << u"CEF"_s << u"ABDCEF"_s;
        QTest::newRow("down, single") << u"down"_s << 6 << u"B"_s << u"ACBDEF"_s;
        QTest::newRow("down, last row") << u"down"_s << 6 << u"F"_s << u"ABCDEF"_s;
        // Moves to the top or bottom keep the selected rows in their relative order: D and F of
        // seven rows give DFABCEG.
        QTest::newRow("top, two rows") << u"top"_s << 7 << u"DF"_s << u"DFABCEG"_s;
        QTest::newRow("top, already there") << u"top"_s << 4 << u"AB"_s << u"ABCD"_s;
        QTest::newRow("bottom, two rows") << u"bottom"_s << 5 << u"AC"_s << u"BDEAC"_s;
        QTest::newRow("bottom, single") << u"bottom"_s << 5 << u"B"_s << u"ACDEB"_s;
        QTest::newRow("nothing selected") << u"down"_s << 4 << QString() << u"ABCD"_s;
    }

    void moves()
    {
        QFETCH(QString, op);
        QFETCH(int, rows);
        QFETCH(QString, selected);
        QFETCH(QString, after);
        Grid &grid = *m_grid;
        fill(grid, rows);
        const QList<int> chosen = rowsOf(grid, selected);
        grid.setSelectedRows(chosen);
        if (!chosen.isEmpty())
            grid.setCurrentRow(chosen.last());

        // Each move call returns whether it changed the order.
        const bool moved = op == u"up"_s ? grid.moveSelectedRowsUp()
            : op == u"down"_s            ? grid.moveSelectedRowsDown()
            : op == u"top"_s             ? grid.moveSelectedRowsToTop()
                                         : grid.moveSelectedRowsToBottom();
        QCOMPARE(order(grid), after);
        // The result is compared with the letters as filled, so moved is expected to be false only
        // where the order stayed as filled.
        QCOMPARE(moved, after != u"ABCDEFG"_s.left(rows));
        // Selection and current row stay with the moved rows.
        QCOMPARE(grid.selectedRows(), rowsOf(grid, selected));
        if (!selected.isEmpty())
            QCOMPARE(grid.currentRow(), int(order(grid).indexOf(selected.back())));
    }

    void moveRowKeepsCells()
    {
        Grid &grid = *m_grid;
        fill(grid, 4);
        grid.setCellBool(3, Check, true);
        grid.setRowTextColor(3, kFuchsia);
        // moveRow carries the row's cells and colours along: D keeps its tick and its fuchsia,
        // which shows in every cell, Size included.
        QVERIFY(grid.moveRow(3, 0));
        QCOMPARE(order(grid), u"DABC"_s);
        QVERIFY(grid.cellBool(0, Check));
        QCOMPARE(grid.cellTextColor(0, Size), kFuchsia);
        QCOMPARE(grid.cellText(0, Inc), u"1"_s); // the number is the position
        // With four rows there is no row 4, and moveRow returns false.
        QVERIFY(!grid.moveRow(0, 4));
    }

    void dragRows_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<int>("targetRow");
        QTest::addColumn<bool>("lowerHalf");
        QTest::addColumn<QString>("after");
        // The half of the target row decides the side: B and C dropped on the lower half of E land
        // after it, and on the upper half before it.
        QTest::newRow("down, below a row") << u"BC"_s << 4 << true << u"ADEBCF"_s;
        QTest::newRow("down, above a row") << u"BC"_s << 4 << false << u"ADBCEF"_s;
        QTest::newRow("up to the top") << u"DF"_s << 0 << false << u"DFABCE"_s;
        QTest::newRow("to the end") << u"AC"_s << 5 << true << u"BDEFAC"_s;
        // Dropping C onto itself changes nothing, so no rowsMovedByDrag is expected.
        QTest::newRow("onto itself") << u"C"_s << 2 << true << u"ABCDEF"_s;
    }

    void dragRows()
    {
        QFETCH(QString, dragged);
        QFETCH(int, targetRow);
        QFETCH(bool, lowerHalf);
        QFETCH(QString, after);
        Grid &grid = shownGrid(6);
        grid.setSelectedRows(rowsOf(grid, dragged));
        QSignalSpy movedByDrag(&grid, &Grid::rowsMovedByDrag);
        // createRowDragData builds the drag payload from the selected rows, and the test owns the
        // result.
        std::unique_ptr<QMimeData> mime(grid.createRowDragData());
        QVERIFY(mime);

        const QRect target = cellRect(grid, targetRow, Name);
        // 5 pixels inside the top or bottom edge lands clearly in the chosen half of the target
        // row.
        const QPoint pos(target.center().x(), lowerHalf ? target.bottom() - 5 : target.top() + 5);
        // Enter, move and drop are sent straight to the viewport without a real drag loop, and
        // each must be accepted.
        QDragEnterEvent enter(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(grid.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(grid.viewport(), &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(grid.viewport(), &drop);
        QVERIFY(drop.isAccepted());

        QCOMPARE(order(grid), after);
        // rowsMovedByDrag fires only when the order changed, and the dragged rows stay selected in
        // their new places.
        QCOMPARE(movedByDrag.count(), after == u"ABCDEF"_s ? 0 : 1);
        QCOMPARE(grid.selectedRows(), rowsOf(grid, dragged));
    }

    void dropFromElsewhereIgnored()
    {
        Grid &grid = shownGrid(4);
        Grid other;
        other.setColumns(testColumns());
        fill(other, 4);
        other.setSelectedRows({0});
        std::unique_ptr<QMimeData> foreign(other.createRowDragData());
        QMimeData text;
        text.setText(u"A"_s);
        const QPoint pos = cellRect(grid, 3, Name).center();
        // Rows from another Grid and plain text are both refused at drag enter; the drop is sent
        // anyway and must leave the order alone.
        for (QMimeData *mime : {foreign.get(), &text}) {
            QDragEnterEvent enter(pos, Qt::MoveAction, mime, Qt::LeftButton, {});
            QApplication::sendEvent(grid.viewport(), &enter);
            QVERIFY(!enter.isAccepted());
            QDropEvent drop(pos, Qt::MoveAction, mime, Qt::LeftButton, {});
            QApplication::sendEvent(grid.viewport(), &drop);
        }
        QCOMPARE(order(grid), u"ABCD"_s);

        // Rows named in a drag that have since gone are not moved either.
        grid.setSelectedRows({3});
        // The drag names row D, which is deleted before the drop arrives.
        std::unique_ptr<QMimeData> stale(grid.createRowDragData());
        grid.deleteRows({3});
        QDropEvent drop(cellRect(grid, 0, Name).center(), Qt::MoveAction, stale.get(), Qt::LeftButton, {});
        QApplication::sendEvent(grid.viewport(), &drop);
        QCOMPARE(order(grid), u"ABC"_s);
    }

    void deleteKeepsSelectionSane()
    {
        Grid &grid = *m_grid;
        fill(grid, 6);
        grid.setSelectedRows(rowsOf(grid, u"BD"_s));
        grid.setCurrentRow(3);
        grid.deleteRows(grid.selectedRows());
        QCOMPARE(order(grid), u"ACEF"_s);
        // Deleting the selected rows empties the selection; the current row was one of them and
        // ends up on a row that still exists.
        QCOMPARE(grid.selectedCount(), 0);
        QVERIFY(grid.currentRow() >= 0 && grid.currentRow() < grid.rowCount());

        // Removing other rows shifts the selection with its rows.
        grid.setSelectedRows(rowsOf(grid, u"EF"_s));
        grid.setCurrentRow(int(order(grid).indexOf(u'F')));
        // Deleting A moves E and F from rows 2 and 3 to rows 1 and 2, and the selection and
        // current row follow them.
        grid.deleteRows({0});
        QCOMPARE(order(grid), u"CEF"_s);
        QCOMPARE(grid.selectedRows(), rowsOf(grid, u"EF"_s));
        QCOMPARE(grid.currentRow(), 2);

        // Deleting selected rows one by one from the last, inside one update.
        {
            Platform::GridUpdateLocker lock(&grid);
            // Going from the last row down means each deletion only shifts rows already visited.
            for (int r = grid.rowCount() - 1; r >= 0; --r) {
                if (grid.isRowSelected(r))
                    grid.deleteRows({r});
            }
        }
        QCOMPARE(order(grid), u"C"_s);
        QCOMPARE(grid.selectedCount(), 0);
        QCOMPARE(grid.model()->rowCount(), 1);

        // Out-of-range rows are ignored and a repeated row is deleted once, so {-1, 0, 0} removes
        // only the last remaining row.
        grid.deleteRows({5}); // no such row
        grid.deleteRows({-1, 0, 0});
        QCOMPARE(grid.rowCount(), 0);
        QCOMPARE(grid.currentRow(), -1);
    }

    void deleteInsideUpdate()
    {
        Grid &grid = *m_grid;
        fill(grid, 3);
        QSignalSpy inserted(grid.gridModel(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(grid.gridModel(), &QAbstractItemModel::rowsRemoved);
        {
            Platform::GridUpdateLocker lock(&grid);
            // Rows 3 to 5 exist in the grid but not yet in the model.
            grid.addRows(3); // rows 3 to 5, not yet shown
            grid.setCellText(4, Name, u"X"_s);
            // Of the deleted rows only row 1 was known to the model; rows 3 and 5 vanish before it
            // hears of them, and row 4 with X survives.
            grid.deleteRows({1, 3, 5});
            QCOMPARE(grid.rowCount(), 3);
        }
        QCOMPARE(removed.count(), 1); // only the row the views knew
        // The surviving new row arrives in one insert, leaving A, C and X.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(grid.model()->rowCount(), 3);
        QCOMPARE(order(grid), u"ACX"_s);
    }

    void picturesGoWithTheirRows()
    {
        Grid &grid = *m_grid;
        fill(grid, 3);
        QPixmap kept(48, 48);
        kept.fill(Qt::red);
        grid.setCellObject(1, Pic, kept);
        grid.setCellObject(2, Pic, kept);
        // The grid's two cells share the pixmap's data, so kept is not detached; it becomes
        // detached only once no row holds a copy.
        QVERIFY(!kept.isDetached());
        grid.deleteRows({1});
        QVERIFY(!kept.isDetached()); // row 2 still holds it
        grid.clearRows();
        QVERIFY(kept.isDetached());
        QCOMPARE(grid.rowCount(), 0);
    }

    void bestFit()
    {
        Grid &grid = *m_grid;
        // The grid is four rows tall, so row 19 lies below the visible rows.
        grid.resize(900, 4 * 51);
        fill(grid, 20);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QFontMetrics fm(grid.font());
        const QString wide = u"A cell somewhat wider than the rest"_s;
        const QString widest = u"A cell far far far far far wider than any on screen"_s;
        grid.setCellText(1, Note, wide);
        grid.setCellText(19, Note, widest); // not on screen
        QVERIFY(grid.rowAt(grid.viewport()->height() - 1) < 19);

        // Only rows on screen are measured: the width covers row 1's text but neither row 19's
        // text nor the caption.
        grid.bestFitColumn(Note);
        const int width = grid.columnWidth(Note);
        QVERIFY2(width >= fm.horizontalAdvance(wide), qPrintable(QString::number(width)));
        QVERIFY2(width < fm.horizontalAdvance(widest), qPrintable(QString::number(width)));
        // The caption is wider still and was not measured.
        QVERIFY(width < fm.horizontalAdvance(grid.columns()[Note].caption));

        grid.clearRows();
        grid.bestFitColumn(Note);
        QCOMPARE(grid.columnWidth(Note), width); // nothing to measure, nothing changes
    }

    void rowColours()
    {
        Grid &grid = *m_grid;
        fill(grid, 2);
        grid.setCellText(0, Link, u"go"_s);
        // A row colour overrides every column, including Link's blue.
        grid.setRowTextColor(0, kFuchsia);
        for (int c = 0; c < ColCount; ++c)
            QCOMPARE(grid.model()->index(0, c).data(Qt::ForegroundRole).value<QColor>(), kFuchsia);
        // An invalid QColor clears the row colour, so Link falls back to the column's blue and
        // Name to no foreground at all.
        grid.setRowTextColor(0, QColor());
        QCOMPARE(grid.model()->index(0, Link).data(Qt::ForegroundRole).value<QColor>(), kBlue);
        QVERIFY(!grid.model()->index(0, Name).data(Qt::ForegroundRole).isValid());
        grid.setCellTextColor(1, Name, Qt::gray);
        QCOMPARE(grid.cellTextColor(1, Name), QColor(Qt::gray));
        QVERIFY(!grid.cellTextColor(1, Size).isValid());
    }

    void drawing()
    {
        Grid &grid = shownGrid(3);
        grid.setRowTextColor(1, kFuchsia);
        grid.setCellText(1, Name, u"WWWW"_s);
        grid.setCellText(0, Name, u"WWWW"_s);
        grid.setCellInt(0, Progress, 0);
        grid.setCellInt(1, Progress, 50);
        grid.setCellInt(2, Progress, 100);
        const QImage image = viewportImage();
        const qreal dpr = image.devicePixelRatio();
        auto rect = [&](int row, int column) {
            const QRect r = cellRect(grid, row, column);
            // Cell rectangles are in logical pixels; multiplying by the image's device pixel ratio
            // maps them onto the grabbed image.
            return QRect((r.topLeft() * dpr), r.size() * dpr);
        };

        // Every cell of the unreadable row, the row number included, in fuchsia.
        QVERIFY(cellHasColor(image, rect(1, Inc), kFuchsia));
        QVERIFY(cellHasColor(image, rect(1, Name), kFuchsia));
        QVERIFY(!cellHasColor(image, rect(0, Inc), kFuchsia));
        QVERIFY(!cellHasColor(image, rect(0, Name), kFuchsia));

        // An empty progress cell is its background only.
        const QRect empty = rect(0, Progress).adjusted(1, 1, -2, -2);
        for (int y = empty.top(); y <= empty.bottom(); ++y)
            for (int x = empty.left(); x <= empty.right(); ++x)
                QCOMPARE(image.pixelColor(x, y).rgb(), kCream.rgb());
        // Half a bar: drawn on the left, the right quarter left alone.
        const QRect half = rect(1, Progress);
        const int midY = half.center().y();
        QVERIFY(image.pixelColor(half.left() + 6, midY).rgb() != kCream.rgb());
        // At value 50 the bar covers the left half, so from three quarters across to just before
        // the right edge only cream may appear.
        for (int x = half.left() + half.width() * 3 / 4; x < half.right() - 1; ++x)
            QCOMPARE(image.pixelColor(x, midY).rgb(), kCream.rgb());
        // The bar is 20 pixels high.
        const int barX = half.left() + 6;
        int barTop = midY, barBottom = midY;
        // Walks up and down from the middle row of pixels until the cream background appears, then
        // counts the rows in between.
        while (image.pixelColor(barX, barTop - 1).rgb() != kCream.rgb())
            --barTop;
        while (image.pixelColor(barX, barBottom + 1).rgb() != kCream.rgb())
            ++barBottom;
        QCOMPARE(barBottom - barTop + 1, qRound(20 * dpr));
    }

    void userTicksCheckBox()
    {
        Grid &grid = shownGrid(3);
        QSignalSpy toggled(&grid, &Grid::checkBoxToggled);
        grid.setCellBool(0, Check, true); // the program's own writes say nothing
        QCOMPARE(toggled.count(), 0);

        // Clicking the centre of a check cell ticks it and emits checkBoxToggled with the row, the
        // column and the new state.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellRect(grid, 1, Check).center());
        QVERIFY(grid.cellBool(1, Check));
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled[0][0].toInt(), 1);
        QCOMPARE(toggled[0][1].toInt(), int(Check));
        QCOMPARE(toggled[0][2].toBool(), true);

        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellRect(grid, 0, Check).center());
        QVERIFY(!grid.cellBool(0, Check));
        QCOMPARE(toggled.last()[2].toBool(), false);

        // A click elsewhere in the row selects it and leaves the box alone.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellRect(grid, 2, Name).center());
        QVERIFY(!grid.cellBool(2, Check));
        QCOMPARE(toggled.count(), 2);
        QCOMPARE(grid.selectedRows(), QList<int>{2});
    }

    void hyperlinkClick()
    {
        Grid &grid = shownGrid(3);
        grid.setCellText(1, Link, u"Start"_s);
        QSignalSpy clicked(&grid, &Grid::hyperlinkClicked);
        // A click on a link cell that has text emits hyperlinkClicked with the row and column.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellRect(grid, 1, Link).center());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked[0][0].toInt(), 1);
        QCOMPARE(clicked[0][1].toInt(), int(Link));
        // An empty link cell or another column is no link.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellRect(grid, 2, Link).center());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellRect(grid, 1, Name).center());
        QCOMPARE(clicked.count(), 1);
    }
};

// QTEST_MAIN creates a widget application, which this test needs; the other two files run without
// one.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"

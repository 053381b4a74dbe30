/*
 * Checks the file list's column table and the sort rules each column's kind brings once it is
 * loaded into a Platform::Grid. layout checks the count, visibility, kind of each special column,
 * a caption and a background colour. sortRules fills three rows, sorts ascending by one column per
 * data row and reads the file names back to see the order.
 */
#include <QTest>

#include "mainwindow/FileListColumns.h"
#include "platform/Grid.h"

using namespace Qt::Literals::StringLiterals;
using Platform::GridColumnKind;

class TestFileListColumns : public QObject
{
    Q_OBJECT

private slots:
    void layout()
    {
        const Platform::GridColumns columns = fileListColumns();
        QCOMPARE(columns.size(), qsizetype(FileListColumnCount));
        for (const Platform::GridColumn &c : columns)
            QVERIFY(c.visible);
        QCOMPARE(columns[FileListColumnNumber].kind, GridColumnKind::Increment);
        QCOMPARE(columns[FileListColumnChecked].kind, GridColumnKind::CheckBox);
        QCOMPARE(columns[FileListColumnIcon].kind, GridColumnKind::Picture);
        QCOMPARE(columns[FileListColumnFileSize].kind, GridColumnKind::Number);
        QCOMPARE(columns[FileListColumnTransferOperation].kind, GridColumnKind::Hyperlink);
        QCOMPARE(columns[FileListColumnTransferProgress].kind, GridColumnKind::Progress);
        QCOMPARE(columns[FileListColumnFolder].caption, u"路径"_s);
        QVERIFY(columns[FileListColumnFileNameNew].background.isValid());
    }

    // Sizes sort as numbers, names alphabetically, and the tick, icon and
    // transfer columns not at all.
    void sortRules_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("ascending"); // row names after the sort
        // Rows go in as C, A, B with sizes 100, 10 and 9; a numeric sort gives 9, 10, 100, which
        // is B, A, C, where a text sort would give 10, 100, 9.
        QTest::newRow("file size") << int(FileListColumnFileSize) << u"BAC"_s;
        QTest::newRow("file name") << int(FileListColumnFileName) << u"ABC"_s;
        // New names x, z, y belong to C, A, B, so sorting them gives C, B, A.
        QTest::newRow("new name") << int(FileListColumnFileNameNew) << u"CBA"_s;
        // CAB is the insertion order, so these columns leave the rows unsorted, even though only A
        // is ticked and progress runs 50, 49, 48.
        QTest::newRow("number") << int(FileListColumnNumber) << u"CAB"_s;
        QTest::newRow("check box") << int(FileListColumnChecked) << u"CAB"_s;
        QTest::newRow("icon") << int(FileListColumnIcon) << u"CAB"_s;
        QTest::newRow("transfer link") << int(FileListColumnTransferOperation) << u"CAB"_s;
        QTest::newRow("progress") << int(FileListColumnTransferProgress) << u"CAB"_s;
    }

    void sortRules()
    {
        QFETCH(int, column);
        QFETCH(QString, ascending);
        Platform::Grid grid;
        grid.setColumns(fileListColumns());
        const QStringList names{u"C"_s, u"A"_s, u"B"_s};
        const QStringList sizes{u"100"_s, u"10"_s, u"9"_s};
        const QStringList newNames{u"x"_s, u"z"_s, u"y"_s};
        for (int i = 0; i < 3; ++i) {
            // addRow returns the new row's index, which each set call below uses.
            const int r = grid.addRow();
            grid.setCellText(r, FileListColumnFileName, names[i]);
            grid.setCellText(r, FileListColumnFileNameNew, newNames[i]);
            grid.setCellText(r, FileListColumnFileSize, sizes[i]);
            grid.setCellBool(r, FileListColumnChecked, i == 1);
            grid.setCellInt(r, FileListColumnTransferProgress, 50 - i);
        }
        grid.sortByColumn(column, Qt::AscendingOrder);
        QString order;
        for (int r = 0; r < grid.rowCount(); ++r)
            order += grid.cellText(r, FileListColumnFileName);
        QCOMPARE(order, ascending);
    }
};

QTEST_MAIN(TestFileListColumns)
#include "tst_filelistcolumns.moc"

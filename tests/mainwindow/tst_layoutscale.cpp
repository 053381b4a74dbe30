/*
 * Checks that LayoutScale turns a reference top into a scale factor and that mainFormSizes applies
 * it to the main form's seven design sizes, one data row per reference top.
 */
#include <QTest>

#include "mainwindow/LayoutScale.h"

class TestLayoutScale : public QObject
{
    Q_OBJECT

private slots:
    void scaledSizes_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<QList<int>>("expected");
        // Design values 3, 13, 884, 595, 80, 80, 25.
        QTest::newRow("top 59") << 59 << QList<int>{3, 13, 884, 595, 80, 80, 25};
        QTest::newRow("top 74") << 74 << QList<int>{4, 17, 1109, 747, 101, 101, 32};
        QTest::newRow("top 89") << 89 << QList<int>{5, 20, 1334, 898, 121, 121, 38};
        QTest::newRow("top 118") << 118 << QList<int>{6, 26, 1768, 1190, 160, 160, 50};
    }

    void scaledSizes()
    {
        QFETCH(int, top);
        QFETCH(QList<int>, expected);
        const double factor = LayoutScale::factorFromReferenceTop(top);
        const LayoutScale::MainFormSizes sizes = LayoutScale::mainFormSizes(factor);
        // The DPI field holds the factor itself.
        QCOMPARE(sizes.DPI, factor);
        const QList<int> scaled{sizes.DPI_PanelRzProgressBarPadding1, sizes.DPI_PanelRzProgressBarPadding2,
                                sizes.DPI_OriginalFormWidth,          sizes.DPI_RzToolbarPath,
                                sizes.DPI_RzPageControlMode0Height,   sizes.DPI_RzPageControlMode1Height,
                                sizes.DPI_RzPageControlMode2Height};
        QCOMPARE(scaled, expected);
    }
};

QTEST_APPLESS_MAIN(TestLayoutScale)
#include "tst_layoutscale.moc"

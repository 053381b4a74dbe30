/*
 * Checks, for every toolbar picture index, that the images ToolbarIcons keeps for the Normal and
 * Active modes equal the freshly drawn image, and that the Disabled one equals disabledLook
 * applied to that drawing, down to format and device pixel ratio. It also checks that the icon
 * built for an index yields the same disabled picture, and that index Count gives a null image.
 */
#include <QTest>

#include "mainwindow/ToolbarIconArt.h"
#include "mainwindow/ToolbarIcons.h"

// The pictures the program keeps are the ones the drawing code draws.
class TestToolbarIcons : public QObject
{
    Q_OBJECT

private slots:
    void keptPicturesAreTheDrawnOnes()
    {
        for (int i = 0; i < ToolbarIcons::Count; ++i) {
            const auto index = ToolbarIcons::Index(i);
            const QImage drawn = ToolbarIcons::drawn(index);
            const QImage disabled = ToolbarIcons::disabledLook(drawn);
            // Each case holds a reference to drawn or disabled, both of which outlive the loop
            // over cases.
            const struct {
                QIcon::Mode mode;
                const QImage &expected;
            } cases[] = {{QIcon::Normal, drawn}, {QIcon::Active, drawn}, {QIcon::Disabled, disabled}};
            for (const auto &c : cases) {
                const QImage kept = ToolbarIcons::image(index, c.mode);
                QCOMPARE(kept.format(), c.expected.format());
                QCOMPARE(kept.devicePixelRatio(), c.expected.devicePixelRatio());
                QVERIFY2(kept == c.expected, qPrintable(QStringLiteral("picture %1, mode %2").arg(i).arg(c.mode)));
            }
            const QIcon icon = ToolbarIcons::icon(index);
            // Both sides pass through a QPixmap, so the comparison sees the same conversion on
            // each.
            QCOMPARE(icon.pixmap(QSize(32, 32), 2.0, QIcon::Disabled).toImage(),
                     QPixmap::fromImage(disabled).toImage());
        }
        // Count is one past the last index, so it is out of range.
        QVERIFY(ToolbarIcons::image(ToolbarIcons::Count, QIcon::Normal).isNull());
    }
};

QTEST_MAIN(TestToolbarIcons)
#include "tst_toolbaricons.moc"

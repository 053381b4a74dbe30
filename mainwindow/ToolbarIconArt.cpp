/*
 * Paints each tool bar picture with QPainter on a 32-unit grid and makes its faded disabled
 * version. drawn sets up a transparent 64 x 64 image and a painter scaled by two, then paint picks
 * the shapes by index, mostly through small helpers that share the colour constants. disabledLook
 * works on a finished image alone.
 */
#include "mainwindow/ToolbarIconArt.h"

#include <QPainter>
#include <QPainterPath>

namespace ToolbarIcons {
namespace {

const QColor kBlue(0, 120, 215);
const QColor kGreen(16, 150, 72);
const QColor kOrange(232, 136, 0);
const QColor kRed(210, 40, 40);
const QColor kPaper(250, 250, 250);
const QColor kInk(60, 60, 60);

// Pen and brush stay set to whatever the last shape used, so each caller sets its own before it
// draws again.
void drawCartridge(QPainter &p, const QColor &color)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(7, 3, 18, 24), 2, 2);
    p.setBrush(kPaper);
    p.drawRect(QRectF(10, 6, 12, 9));
    p.setBrush(kInk);
    p.drawRect(QRectF(10, 23, 12, 3));
}

// A circle covering the lower right corner, from 18 to 31 on both axes, with a white cross through
// its centre at 24.5 = 18 + 13 / 2; it is drawn after the main shape so it lies on top.
void drawPlusBadge(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(18, 18, 13, 13));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24.5, 21), QPointF(24.5, 28));
    p.drawLine(QPointF(21, 24.5), QPointF(28, 24.5));
}

// The back with its tab is drawn first and the lighter front rectangle over its lower part; drawn
// the other way round, the back would hide the front.
void drawFolder(QPainter &p)
{
    p.setPen(QPen(QColor(160, 110, 0), 1.2));
    p.setBrush(QColor(255, 200, 60));
    QPainterPath back;
    back.moveTo(2, 7);
    back.lineTo(12, 7);
    back.lineTo(14, 10);
    back.lineTo(28, 10);
    back.lineTo(28, 26);
    back.lineTo(2, 26);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(255, 222, 120));
    p.drawRect(QRectF(2, 13, 26, 13));
}

// Letters are drawn as shapes: no font has to be loaded for the tool bar.
void drawInfoMark(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(14, 7, 4, 4));
    p.drawRoundedRect(QRectF(14, 13, 4, 12), 1.5, 1.5);
}

// The hook is an open path stroked with no brush; with a brush set, drawPath would also fill the
// area the curves enclose.
void drawQuestionMark(QPainter &p, const QColor &color)
{
    QPainterPath hook;
    hook.moveTo(11, 12.5);
    hook.cubicTo(11, 6.5, 21, 6.5, 21, 12);
    hook.cubicTo(21, 15.5, 16, 16, 16, 20);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(14, 22.5, 4, 4));
}

// The wings start at the tip and point back toward the tail: line runs from to back to from, and
// each wing keeps that start, takes length 6 and turns 35 degrees either way. From (16, 14) to
// (16, 2), line points down at 270 degrees, so the wings end at 305 (down right) and 235 (down
// left).
void drawArrow(QPainter &p, QPointF from, QPointF to, const QColor &color)
{
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    const QLineF line(to, from);
    QLineF wing1 = line;
    wing1.setLength(6);
    wing1.setAngle(line.angle() + 35);
    QLineF wing2 = line;
    wing2.setLength(6);
    wing2.setAngle(line.angle() - 35);
    p.drawLine(wing1);
    p.drawLine(wing2);
}

void paint(QPainter &p, Index index)
{
    switch (index) {
    case AddFiles:
        drawCartridge(p, QColor(200, 200, 205));
        drawPlusBadge(p, kGreen);
        break;
    case AddFolder:
        drawFolder(p);
        drawPlusBadge(p, kGreen);
        break;
    case ClearList:
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kPaper);
        p.drawRect(QRectF(5, 4, 18, 24));
        // Four text lines, at y = 9, 13, 17 and 21.
        for (int y = 9; y <= 21; y += 4)
            p.drawLine(QPointF(8, y), QPointF(20, y));
        p.setPen(QPen(kRed, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(17, 17), QPointF(28, 28));
        p.drawLine(QPointF(28, 17), QPointF(17, 28));
        break;
    case Mode0:
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        drawInfoMark(p, Qt::white);
        break;
    case Mode1:
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kPaper);
        p.drawRoundedRect(QRectF(2, 8, 28, 16), 3, 3);
        // Two names and the arrow between them.
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRect(QRectF(5, 13, 6, 6));
        p.setBrush(kBlue);
        p.drawRect(QRectF(21, 13, 6, 6));
        drawArrow(p, QPointF(12.5, 16), QPointF(19.5, 16), kGreen);
        break;
    case Mode2: {
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(kBlue, 2.6, Qt::SolidLine, Qt::RoundCap));
            // Radii 6, 12 and 18 around (16, 24). drawArc counts in sixteenths of a degree, so
            // each arc runs from 45 to 135 degrees, the upper quarter. For i = 2 the rectangle is
            // (-2, 6, 36, 36), yet the arc itself stays inside the picture.
            const qreal r = 6 + i * 6;
            p.drawArc(QRectF(16 - r, 24 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(13, 21, 6, 6));
        break;
    }
    case Reload: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kGreen, 3.2, Qt::SolidLine, Qt::RoundCap));
        // Starting at 60 degrees and running 280, the circle leaves an 80-degree gap from 340 to
        // 60 degrees at the upper right, where the triangle head is drawn.
        p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(19, 2);
        head.lineTo(27, 8);
        head.lineTo(18, 12);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawPath(head);
        break;
    }
    case Rename:
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(255, 236, 150));
        p.drawRect(QRectF(3, 10, 20, 12));
        p.setPen(QPen(kOrange, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 26), QPointF(28, 6));
        p.setPen(QPen(kInk, 1.5));
        p.drawLine(QPointF(6, 16), QPointF(15, 16));
        break;
    case TransToFBI:
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(210, 210, 215));
        p.drawRoundedRect(QRectF(3, 16, 26, 13), 2, 2);
        p.setBrush(QColor(120, 190, 250));
        p.drawRect(QRectF(7, 19, 18, 7));
        drawArrow(p, QPointF(16, 14), QPointF(16, 2), kGreen);
        break;
    case QRCode: {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2, 2, 28, 28));
        p.setBrush(Qt::black);
        // Three nested squares, 10, 6 and 3 wide, placed at three corners; the lower right corner
        // is left to the 3 x 3 dots.
        const auto finder = [&p](qreal x, qreal y) {
            p.setBrush(Qt::black);
            p.drawRect(QRectF(x, y, 10, 10));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(x + 2, y + 2, 6, 6));
            p.setBrush(Qt::black);
            p.drawRect(QRectF(x + 3.5, y + 3.5, 3, 3));
        };
        finder(3, 3);
        finder(19, 3);
        finder(3, 19);
        p.setBrush(Qt::black);
        static const int dots[][2] = {{15, 4}, {15, 9}, {19, 15}, {23, 19}, {15, 15},
                                      {27, 23}, {19, 23}, {23, 27}, {15, 26}, {4, 15}, {9, 15}};
        for (const auto &d : dots)
            p.drawRect(QRectF(d[0], d[1], 3, 3));
        break;
    }
    case SendURL:
        p.setPen(QPen(kBlue, 1.8));
        p.setBrush(QColor(225, 240, 255));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(10, 3, 12, 26));
        p.drawLine(QPointF(3, 16), QPointF(29, 16));
        p.drawLine(QPointF(6, 9), QPointF(26, 9));
        p.drawLine(QPointF(6, 23), QPointF(26, 23));
        break;
    case About:
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        drawQuestionMark(p, Qt::white);
        break;
    // Count is no picture: nothing is drawn and the image stays transparent.
    case Count:
        break;
    }
}

} // namespace

QImage drawn(Index index)
{
    // 64 x 64 pixels. The fill clears pixels that are not yet set, and the scale lets paint use
    // 32-unit coordinates.
    QImage image(kSize * kDrawScale, kSize * kDrawScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(kDrawScale, kDrawScale);
    paint(p, index);
    p.end();
    image.setDevicePixelRatio(kDrawScale);
    return image;
}

QImage disabledLook(const QImage &image)
{
    // The image is converted to non-premultiplied form, so qGray reads each pixel's real colour
    // and alpha can be scaled on its own. Each grey is lifted into the range 128 to 255: black
    // gives 128, and white gives 128 + 255 / 2 = 255. Opacity drops to two thirds, so 255 becomes
    // 170.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int g = qGray(line[x]);
            const int light = 128 + g / 2;
            line[x] = qRgba(light, light, light, qAlpha(line[x]) * 2 / 3);
        }
    }
    grey.setDevicePixelRatio(image.devicePixelRatio());
    return grey;
}

} // namespace ToolbarIcons

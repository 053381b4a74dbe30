/*
 * Turns a URL list text into a QR symbol image, adds a white margin and paints it scaled into a
 * box. urlListQRCodeImage gives the bare symbol, one pixel per module. paintScaledCentred calls
 * withQuietZone itself, so callers hand it the bare symbol. A null image travels through both
 * without anything being drawn.
 */
#include "install/URLListQRCode.h"

#include <QPainter>
#include <QRect>

#include "qrcode/QRCodeGenerator.h"

namespace Install {

QImage urlListQRCodeImage(const QByteArray &text)
{
    TQRCodeGenerator generator;
    // The list is ASCII once encoded; each byte is one character.
    generator.SetData(QString::fromLatin1(text));
    generator.SetEncoding(qrAuto);
    generator.SetQuietZone(0);
    // When the text does not fit any symbol, a null image comes back; the other two functions
    // treat it as nothing to draw.
    if (generator.Rows() <= 0 || generator.Columns() <= 0)
        return {};
    QImage image(generator.Rows(), generator.Columns(), QImage::Format_RGB32);
    for (int row = 0; row < generator.Rows(); ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int column = 0; column < generator.Columns(); ++column)
            line[column] = generator.IsBlack(row, column) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    return image;
}

QImage withQuietZone(const QImage &symbol, int modules)
{
    if (symbol.isNull())
        return {};
    // A 25-module symbol with the default margin of 4 gives a 33×33 image.
    QImage framed(symbol.width() + 2 * modules, symbol.height() + 2 * modules, QImage::Format_RGB32);
    framed.fill(Qt::white);
    QPainter painter(&framed);
    painter.drawImage(modules, modules, symbol);
    return framed;
}

void paintScaledCentred(QPainter &painter, const QRect &box, const QColor &background, const QImage &symbol)
{
    painter.fillRect(box, background);
    if (symbol.isNull())
        return;
    const QImage image = withQuietZone(symbol);
    const int W = box.width();
    const int H = box.height();
    // The scale is taken from the box's shorter side. For a 200×100 box and a 33×33 image, it is
    // 100/33. That gives a 100×100 target, 50 pixels in from the left.
    const double scale = W < H ? double(W) / image.width() : double(H) / image.height();
    const int w = int(scale * image.width());
    const int h = int(scale * image.height());
    const QRect target(box.left() + (W - w) / 2, box.top() + (H - h) / 2, w, h);
    // Modules stay sharp: no smoothing between pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image);
}

} // namespace Install

#pragma once

#include <QImage>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>

#include "qrcode/ZbarReader.h"

// Helpers shared by the install window tests.
namespace WindowTestSupport {

// The memo's log lines without their "[time] " stamps.
inline QStringList logTexts(const QPlainTextEdit *memo)
{
    static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] "));
    QStringList lines;
    const QStringList raw = memo->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    for (QString line : raw)
        lines.append(line.remove(stamp));
    return lines;
}

// Reads the QR codes in an image of dark modules on light ground; `margin`
// light pixels are added around it as the quiet zone; each pixel is drawn
// `scale` times as large for the decoder.
inline QList<QByteArray> decodeImage(const QImage &image, int margin, int scale)
{
    if (image.isNull() || image.width() != image.height())
        return {};
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int size = grey.width();
    return decodeModules(
        size + 2 * margin,
        [&](int row, int column) {
            const int y = row - margin;
            const int x = column - margin;
            return x >= 0 && y >= 0 && x < size && y < size && qGray(grey.pixel(x, y)) < 128;
        },
        scale);
}

} // namespace WindowTestSupport

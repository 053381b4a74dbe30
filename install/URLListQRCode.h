#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

class QPainter;
class QRect;

// The QR code views of the URL windows.
namespace Install {

// The symbol of a URL list text, one pixel per module, black on white, with
// no quiet zone; a null image when no symbol holds the text.
QImage urlListQRCodeImage(const QByteArray &text);

// The symbol with a light margin of `modules` around it: scanners need it,
// and the window's own background may be dark or patterned.
QImage withQuietZone(const QImage &symbol, int modules = 4);

// Fills `box` with `background` and draws `image` with its quiet zone
// centred in it at the largest scale that keeps its proportions (nothing
// more when it is null).
void paintScaledCentred(QPainter &painter, const QRect &box, const QColor &background, const QImage &image);

} // namespace Install

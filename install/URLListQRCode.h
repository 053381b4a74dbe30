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

// Fills `box` with `background` and draws `image` centred in it at the
// largest scale that keeps its proportions (nothing more when it is null).
void paintScaledCentred(QPainter &painter, const QRect &box, const QColor &background, const QImage &image);

} // namespace Install

#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

// Draws a module grid as an 8-bit grey image (scale pixels per module) and
// reads it back with the zbar QR decoder. Returns the data of every symbol
// found, as zbar hands it out (UTF-8).
QList<QByteArray> decodeModules(int size, const std::function<bool(int row, int column)> &isBlack, int scale);

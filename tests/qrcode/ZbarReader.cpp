/*
 * Turns a module grid into a white 8-bit grey buffer and paints each dark module as a
 * scale-by-scale black square. It then passes the buffer to a zbar image scanner that reads QR
 * codes only, and collects the payload of each symbol the scanner reports. The caller describes
 * the grid through a row/column predicate, so any matrix or generator can be read back without
 * first copying it into one type.
 */
#include "ZbarReader.h"

#include <zbar.h>

#include <memory>
#include <vector>

QList<QByteArray> decodeModules(int size, const std::function<bool(int, int)> &isBlack, int scale)
{
    const int pixels = size * scale;
    // The buffer starts all 0xFF (white), and only dark modules are written into it. For example,
    // size 3 at scale 3 gives 9 x 9 = 81 bytes. The size_t casts keep the product out of int range
    // for large symbols.
    std::vector<unsigned char> grey(size_t(pixels) * size_t(pixels), 0xFF);
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            if (!isBlack(row, column))
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                // Each module covers scale pixel rows: row*scale+dy picks the pixel row, and
                // multiplying by the stride (pixels) gives its start.
                unsigned char *line = grey.data() + size_t(row * scale + dy) * size_t(pixels);
                std::fill_n(line + column * scale, scale, 0);
            }
        }
    }

    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
        zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
    // Every symbology is turned off first and QR alone turned back on, so no other decoder reports
    // symbols in the module pattern.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(
        zbar::zbar_image_create(), zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), unsigned(pixels), unsigned(pixels));
    // No cleanup handler is given, so the image only borrows grey; grey is declared before image
    // and is therefore destroyed after it.
    zbar::zbar_image_set_data(image.get(), grey.data(), grey.size(), nullptr);

    QList<QByteArray> result;
    // A result of zero (nothing found) or below (error) returns the empty list.
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0)
        return result;
    for (const zbar::zbar_symbol_t *symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
        result.append(QByteArray(zbar::zbar_symbol_get_data(symbol), int(zbar::zbar_symbol_get_data_length(symbol))));
    }
    return result;
}

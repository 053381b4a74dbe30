#pragma once

#include <vector>

#include <QByteArray>
#include <QtEndian>

// The icon conversion written out the slow and obvious way, one word at a
// time as the format describes it, so that the reader's faster conversion
// can be held to it byte for byte.
namespace ReferenceIcon {

inline QByteArray bmpFile(const std::vector<quint16> &words, int size)
{
    QByteArray pixels(size * size * 3, '\0');
    const int tilesPerRow = size / 8;
    for (int s = 0; s < size * size && s < int(words.size()); ++s) {
        const int tile = s / 64;
        const int k = s % 64;
        const int x = (k & 1) | ((k >> 1) & 2) | ((k >> 2) & 4);
        const int y = ((k >> 1) & 1) | ((k >> 2) & 2) | ((k >> 3) & 4);
        const int column = 8 * (tile % tilesPerRow) + x;
        const int row = 8 * (tile / tilesPerRow) + y;
        const int offset = ((size - 1 - row) * size + column) * 3;
        const quint16 word = words[std::size_t(s)];
        pixels[offset] = char((word & 0x1F) * 8);
        pixels[offset + 1] = char(((word & 0x7E0) >> 5) * 4);
        pixels[offset + 2] = char((word >> 11) * 8);
    }
    QByteArray bmp;
    const auto put32 = [&bmp](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        bmp.append(bytes, 4);
    };
    const auto put16 = [&bmp](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        bmp.append(bytes, 2);
    };
    bmp.append("BM");
    put32(quint32(pixels.size() + 54));
    put32(0);
    put32(54);
    put32(40);
    put32(quint32(size));
    put32(quint32(size));
    put16(1);
    put16(24);
    for (int field = 0; field < 6; ++field) // compression, image size, resolutions, colours
        put32(field == 1 ? quint32(pixels.size()) : 0);
    bmp.append(pixels);
    return bmp;
}

// Words that differ from pixel to pixel, the same for a given seed.
inline std::vector<quint16> scrambledWords(int count, quint32 seed)
{
    std::vector<quint16> words(std::size_t(count), 0);
    for (quint16 &word : words) {
        seed = seed * 1103515245u + 12345u;
        word = quint16(seed >> 8);
    }
    return words;
}

} // namespace ReferenceIcon

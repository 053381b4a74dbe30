// Build tool: draws the tool bar pictures and writes their pixels as the
// C++ source of ToolbarIcons::kPixels.
#include <cstdio>

#include <QImage>

#include "mainwindow/ToolbarIconArt.h"

// Writes one C++ array: for each picture, in Index order, a pair of byte lists (the drawn picture,
// then its disabled look), each exactly kPixelBytes long.
int main(int argc, char *argv[])
{
    // Exits with 2 on wrong usage and with 1 on any failure to open, size or write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fputs("// Written by toolbar_icon_pixels from ToolbarIconArt.cpp.\n"
               "#include \"mainwindow/ToolbarIconPixels.h\"\n\n"
               "namespace ToolbarIcons {\n\n"
               "const unsigned char kPixels[Count][2][kPixelBytes] = {\n", out);
    for (int i = 0; i < ToolbarIcons::Count; ++i) {
        const QImage normal = ToolbarIcons::drawn(ToolbarIcons::Index(i));
        const QImage looks[2] = {normal, ToolbarIcons::disabledLook(normal)};
        std::fputs("{\n", out);
        for (const QImage &look : looks) {
            // A picture whose byte count differs from kPixelBytes ends the run here, before the
            // array is closed, so the file written so far is not usable source.
            if (look.sizeInBytes() != ToolbarIcons::kPixelBytes) {
                std::fprintf(stderr, "picture %d: unexpected size\n", i);
                return 1;
            }
            std::fputs("{", out);
            const uchar *bytes = look.constBits();
            // Each byte is written in decimal with a trailing comma, and a line break comes before
            // every 32nd, so each line holds 32 values.
            for (int b = 0; b < ToolbarIcons::kPixelBytes; ++b)
                std::fprintf(out, "%s%u,", b % 32 == 0 ? "\n" : "", unsigned(bytes[b]));
            std::fputs("},\n", out);
        }
        std::fputs("},\n", out);
    }
    std::fputs("};\n\n} // namespace ToolbarIcons\n", out);
    // Closing flushes the buffered text, so a write that fails only at the flush still gives exit
    // code 1.
    return std::fclose(out) == 0 ? 0 : 1;
}

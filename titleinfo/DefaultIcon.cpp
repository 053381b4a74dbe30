#include "titleinfo/Tarnik_CIAInfo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QtEndian>

namespace {

constexpr int IconSize = 48;
constexpr int FileSize = 6968;
constexpr quint32 ImageSizeField = 6914; // the pixels plus two bytes of padding
constexpr quint32 PixelsPerMetre = 2834; // 72 dpi
constexpr int Samples = 4;               // per axis, for smooth edges

struct Point
{
    double x;
    double y;
};

double distanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// True when the point lies on the question mark: a hook (part of a ring
// with round ends), a short stem and a dot, in image coordinates (y down).
bool onQuestionMark(Point p)
{
    constexpr Point hookCentre{24.0, 17.0};
    constexpr double hookRadius = 8.0;
    constexpr double halfStroke = 2.7;
    constexpr double pi = std::numbers::pi;
    // The ring runs from lower left, over the top, to lower right.
    constexpr double openFrom = 0.35 * pi; // clockwise on screen
    constexpr double openTo = 0.83 * pi;

    const double angle = std::atan2(p.y - hookCentre.y, p.x - hookCentre.x);
    const bool inGap = angle > openFrom && angle < openTo;
    if (!inGap && std::abs(std::hypot(p.x - hookCentre.x, p.y - hookCentre.y) - hookRadius) <= halfStroke)
        return true;
    const Point leftEnd{hookCentre.x + hookRadius * std::cos(openTo), hookCentre.y + hookRadius * std::sin(openTo)};
    if (std::hypot(p.x - leftEnd.x, p.y - leftEnd.y) <= halfStroke)
        return true;
    const Point rightEnd{hookCentre.x + hookRadius * std::cos(openFrom), hookCentre.y + hookRadius * std::sin(openFrom)};
    constexpr Point bend{24.0, 29.0};
    constexpr Point stemEnd{24.0, 31.0};
    if (distanceToSegment(p, rightEnd, bend) <= halfStroke || distanceToSegment(p, bend, stemEnd) <= halfStroke)
        return true;
    constexpr Point dot{24.0, 38.0};
    return std::hypot(p.x - dot.x, p.y - dot.y) <= 3.0;
}

QByteArray drawDefaultIcon()
{
    QByteArray file(FileSize, '\0');
    char *out = file.data();
    const auto put16 = [out](int at, quint16 value) { qToLittleEndian(value, out + at); };
    const auto put32 = [out](int at, quint32 value) { qToLittleEndian(value, out + at); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, FileSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, IconSize);
    put32(22, IconSize);
    put16(26, 1);
    put16(28, 24);
    put32(34, ImageSizeField);
    put32(38, PixelsPerMetre);
    put32(42, PixelsPerMetre);

    // Partly covered pixels get a darker shade of the same blue.
    for (int row = 0; row < IconSize; ++row) {
        for (int column = 0; column < IconSize; ++column) {
            int covered = 0;
            for (int sy = 0; sy < Samples; ++sy) {
                for (int sx = 0; sx < Samples; ++sx) {
                    const Point p{column + (sx + 0.5) / Samples, row + (sy + 0.5) / Samples};
                    covered += onQuestionMark(p) ? 1 : 0;
                }
            }
            const double share = double(covered) / (Samples * Samples);
            char *pixel = out + 54 + ((IconSize - 1 - row) * IconSize + column) * 3;
            pixel[0] = char(std::lround(255 * share));
            pixel[1] = char(std::lround(162 * share));
            pixel[2] = 0;
        }
    }
    return file;
}

} // namespace

const QByteArray &DefaultIconBitmap()
{
    static const QByteArray icon = drawDefaultIcon();
    return icon;
}

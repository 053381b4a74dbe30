/*
 * Hands out the tool bar pictures from the pixels built into the program, wrapped as 2x images and
 * icons, with no drawing at run time.
 */
#include "mainwindow/ToolbarIcons.h"

#include <QPixmap>

#include "mainwindow/ToolbarIconPixels.h"

namespace ToolbarIcons {

QImage image(Index index, QIcon::Mode mode)
{
    // An index out of range gives a null image.
    if (index < 0 || index >= Count)
        return {};
    const bool disabled = mode == QIcon::Disabled;
    constexpr int side = kSize * kDrawScale;
    // The pixels stay where the program keeps them; the pixmaps copy them.
    QImage picture(kPixels[index][disabled ? 1 : 0], side, side, side * 4,
                   disabled ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied);
    // The 64-pixel picture now counts as 32 logical pixels.
    picture.setDevicePixelRatio(kDrawScale);
    return picture;
}

QIcon icon(Index index)
{
    QIcon result;
    result.addPixmap(QPixmap::fromImage(image(index, QIcon::Normal)), QIcon::Normal);
    result.addPixmap(QPixmap::fromImage(image(index, QIcon::Disabled)), QIcon::Disabled);
    return result;
}

} // namespace ToolbarIcons

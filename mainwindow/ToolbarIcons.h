#pragma once

#include <QIcon>
#include <QImage>

// The tool bar's twelve 32 x 32 pictures, drawn in code so that they stay
// sharp at every scale. Index order follows the tool bar from left to right.
namespace ToolbarIcons {

enum Index {
    AddFiles, AddFolder, ClearList, Mode0, Mode1, Mode2, Reload,
    Rename, TransToFBI, QRCode, SendURL, About, Count
};

// The picture with its disabled look for QIcon::Disabled.
QIcon icon(Index index);

// The picture kept for a mode: QIcon::Disabled gives the disabled look,
// every other mode the picture itself.
QImage image(Index index, QIcon::Mode mode);

} // namespace ToolbarIcons

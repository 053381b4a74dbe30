#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <Qt>

namespace Platform {

// What a column holds and how the grid draws it.
enum class GridColumnKind {
    Increment, // the row's position counting from 1, drawn by the grid, never stored
    CheckBox,  // a Boolean the user toggles by clicking
    Picture,   // a pixmap owned by the grid, drawn centred inside a 1-pixel margin
    Text,
    Number,    // decimal text, shown with thousands separators, "0" when empty
    Hyperlink, // text drawn as a link; a click reports the row
    Progress,  // an integer percentage drawn as a bar, nothing when 0
};

enum class GridSort {
    None,   // a header click does nothing
    Text,   // case-insensitive, locale-aware
    Number, // by the numeric value of the cell
};

struct GridColumn
{
    GridColumnKind kind = GridColumnKind::Text;
    QString caption;
    int width = -1; // -1: the grid's default width
    Qt::Alignment alignment = Qt::AlignLeft;
    QColor background; // invalid: the grid's base colour
    QColor textColor;  // invalid: the window-text colour
    bool visible = true;
    GridSort sort = GridSort::None;
};

using GridColumns = QList<GridColumn>;

} // namespace Platform

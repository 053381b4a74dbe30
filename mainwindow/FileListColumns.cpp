/*
 * Describes the file list's columns in index order and maps each transfer state to its cell text
 * and back. The two local helpers fill a GridColumn. fileListColumns() appends one column per
 * FileListColumn index, giving a few columns their own colours. transferStateOfText() inverts
 * transferStateText() by trying every state, so the two always agree on the texts.
 */
#include "mainwindow/FileListColumns.h"

using namespace Qt::Literals::StringLiterals;
using Platform::GridColumn;
using Platform::GridColumnKind;
using Platform::GridSort;

namespace {

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);
const QColor kCream(0xFF, 0xFB, 0xF0);
const QColor kLinkBlue(0x00, 0x00, 0xFF);

// Fills only kind, caption, width, sort and alignment. background and textColor keep GridColumn's
// defaults unless set afterwards, as the new-name, link and progress columns do.
GridColumn column(GridColumnKind kind, const QString &caption, int width,
                  GridSort sort = GridSort::Text, Qt::Alignment alignment = Qt::AlignLeft)
{
    GridColumn c;
    c.kind = kind;
    c.caption = caption;
    c.width = width;
    c.sort = sort;
    c.alignment = alignment;
    return c;
}

// A plain text column that sorts as text.
GridColumn text(const QString &caption, int width, Qt::Alignment alignment = Qt::AlignLeft)
{
    return column(GridColumnKind::Text, caption, width, GridSort::Text, alignment);
}

} // namespace

Platform::GridColumns fileListColumns()
{
    // Columns given no fixed width here pass this value to the grid instead of a pixel count.
    constexpr int defaultWidth = -1;
    Platform::GridColumns columns;
    columns.reserve(FileListColumnCount);
    // The order of appends must follow the FileListColumn indices, because rows address their
    // cells by those indices. This gives 22 columns, equal to FileListColumnCount. Moving a column
    // here without moving its enumerator puts captions over the wrong cells.
    columns << column(GridColumnKind::Increment, u"序号"_s, 30, GridSort::None, Qt::AlignHCenter)
            << column(GridColumnKind::CheckBox, u"选择"_s, 32, GridSort::None, Qt::AlignHCenter)
            << column(GridColumnKind::Picture, u"图标"_s, 52, GridSort::None, Qt::AlignHCenter)
            << text(u"文件名"_s, 100);

    GridColumn fileNameNew = text(u"新文件名"_s, 100);
    fileNameNew.background = kSkyBlue;
    columns << fileNameNew
            << text(u"Product Code"_s, defaultWidth)
            << text(u"Title ID"_s, 110)
            << text(u"Unique ID"_s, 55, Qt::AlignHCenter)
            << text(u"Ticket ID"_s, 110)
            << column(GridColumnKind::Number, u"大小(Bytes)"_s, defaultWidth, GridSort::Number);

    // The link and progress columns share one background and are not sortable.
    GridColumn link = column(GridColumnKind::Hyperlink, u"传输操作"_s, 60, GridSort::None);
    link.background = kCream;
    link.textColor = kLinkBlue;
    GridColumn progress = column(GridColumnKind::Progress, u"传输进度"_s, 100, GridSort::None, Qt::AlignHCenter);
    progress.background = kCream;
    columns << link << progress
            << text(u"游戏名称（长）"_s, 120)
            << text(u"游戏名称（短）"_s, 120)
            << text(u"游戏中文名称"_s, 120)
            << text(u"出版商"_s, 100)
            << text(u"区域锁定"_s, defaultWidth)
            << text(u"年龄限制"_s, defaultWidth)
            << text(u"发布序号"_s, defaultWidth)
            << text(u"修改日期"_s, 110, Qt::AlignHCenter)
            << text(u"属性"_s, 40, Qt::AlignHCenter)
            << text(u"路径"_s, 200);
    return columns;
}

QString transferStateText(Install::TransferState state)
{
    switch (state) {
    case Install::TransferState::Ready:
        return u"开始传输"_s;
    case Install::TransferState::Sending:
        return u"传输中..."_s;
    case Install::TransferState::Sent:
        return u"传输完毕"_s;
    }
    // Reached only for a value outside the three enumerators; the empty text then maps back to no
    // state.
    return {};
}

std::optional<Install::TransferState> transferStateOfText(const QString &text)
{
    // A cell text equal to none of the three state texts, such as an empty cell, yields nullopt.
    for (const auto state : {Install::TransferState::Ready, Install::TransferState::Sending,
                             Install::TransferState::Sent}) {
        if (text == transferStateText(state))
            return state;
    }
    return std::nullopt;
}

#pragma once

#include <functional>

#include <QPixmap>
#include <QString>
#include <QStringList>

#include "install/InstallHost.h"

class QPlainTextEdit;

namespace Install {
class FBISocketLink;
} // namespace Install

// What the install windows share: the "current file" box (what they show
// of one file from its row of the main window's file list), their frame,
// their transfer logs and the tie of their socket link to the window.
namespace Install {

struct FileDetails
{
    QPixmap icon;
    QString gameName;     // "游戏名称：..." or "未知"
    QString productCode;  // "Product Code：...    Title ID：...    文件大小：..."
    QString filePathName; // "文件：" + path
};

// "未知" when both titles are empty; else "游戏名称：" + the short title
// (the long one when it is empty), then " ( " + Chinese title + " )" when
// there is one.
QString fileGameNameText(const QString &titleShort, const QString &titleLong, const QString &titleChs);

// The details of `path` of `size` bytes, whose row in the main window's list
// is `row` (-1 when it has none: the texts are then built from empty cells).
FileDetails fileDetailsOfRow(const InstallHost &host, int row, const QString &path, quint64 size);

// The window an install window belongs to and centres on (none without a
// host), and the frame all install windows share: fixed size, close box.
QWidget *hostWindowOf(InstallHost *host);
Qt::WindowFlags installWindowFlags();

// The transfer logs keep this many of their latest lines: any host on the
// network can make the file server log a line per request.
inline constexpr int TransferLogLines = 5000;
// Appends the log line of `text` with the time stamp to a transfer log.
void appendTransferLog(QPlainTextEdit *memo, const QString &text);

// Ties a window's socket link to the window: its waits keep the window's
// events running, its lines go to `log`, and its plain messages show as
// message boxes.
void attachLinkToWindow(FBISocketLink &link, const std::function<void(const QString &)> &log);

// The full path name of every row of the main window's list, in row order.
QStringList mainFormFilePathNames(const InstallHost &host);

} // namespace Install

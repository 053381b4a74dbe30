/*
 * Builds the "current file" box of an install window from the main window's row cells, and gives
 * the frame that install windows share. It also caps and time-stamps their transfer logs, and
 * routes a socket link's waits, log lines and messages through the window.
 */
#include "install/FileDetails.h"

#include <QCoreApplication>
#include <QPlainTextEdit>

#include "install/FBILogLine.h"
#include "install/FBISocketLink.h"
#include "platform/Dialogs.h"
#include "platform/FileInfo.h"

using namespace Qt::Literals::StringLiterals;

namespace Install {

QString fileGameNameText(const QString &titleShort, const QString &titleLong, const QString &titleChs)
{
    const QString title = titleShort.isEmpty() ? titleLong : titleShort;
    if (title.isEmpty())
        return u"未知"_s;
    QString text = u"游戏名称："_s + title;
    if (!titleChs.isEmpty())
        text += u" ( "_s + titleChs + u" )"_s;
    return text;
}

QWidget *hostWindowOf(InstallHost *host)
{
    return host ? host->hostWindow() : nullptr;
}

Qt::WindowFlags installWindowFlags()
{
    return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

FileDetails fileDetailsOfRow(const InstallHost &host, int row, const QString &path, quint64 size)
{
    const RowFileDetails cells = host.rowFileDetails(row);
    FileDetails details;
    details.icon = cells.icon;
    details.gameName = fileGameNameText(cells.titleShort, cells.titleLong, cells.titleChs);
    // The three fields sit on one line, each separated by four spaces; the size text comes from
    // the byte count passed in, not from the row's cells.
    details.productCode = u"Product Code："_s + cells.productCode + u"    "_s + u"Title ID："_s + cells.titleID
                          + u"    "_s + u"文件大小："_s + Platform::fileSizeBytesToStr(size);
    details.filePathName = u"文件："_s + path;
    return details;
}

void appendTransferLog(QPlainTextEdit *memo, const QString &text)
{
    // The limit is set only when it differs, so appends after the first leave it alone; past 5000
    // lines the oldest drop out.
    if (memo->maximumBlockCount() != TransferLogLines)
        memo->setMaximumBlockCount(TransferLogLines);
    memo->appendPlainText(fbiLogLine(text));
}

void attachLinkToWindow(FBISocketLink &link, const std::function<void(const QString &)> &log)
{
    // Each link wait runs the window's pending events, so clicks such as Abort are handled while a
    // wait is under way.
    link.setEventPump([] { QCoreApplication::processEvents(); });
    link.setLogSink(log);
    link.setMessageSink([](const QString &text) { Platform::showMessage(text); });
}

QStringList mainFormFilePathNames(const InstallHost &host)
{
    QStringList paths;
    const int rows = host.fileRowCount();
    paths.reserve(rows);
    for (int row = 0; row < rows; ++row)
        paths.append(host.rowFilePathName(row));
    return paths;
}

} // namespace Install

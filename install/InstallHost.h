#pragma once

#include <optional>

#include <QPixmap>
#include <QString>

#include "install/InstallDefaults.h"

class QWidget;

// What the install windows need of the main window, and all they may touch
// of it: the FBI settings, the queued rows' file details, and a row's two
// transfer cells.
namespace Install {

// The FBI page of the main window, its numbers already read with their
// defaults.
struct InstallSettings
{
    QString remoteIP;
    int socketPort = DefaultSocketPort;
    int httpPort = DefaultHttpPort;
    int bufferKiB = DefaultBufferSizeKiB;
    int fbiVersionIndex = 0;
    QString fbiVersionText;
    QString computerIP;
};

// Where a queued row's file stands in a socket push. The main window shows
// each state in the row's transfer cell.
enum class TransferState {
    Ready,   // waiting to be sent, or back after a failure
    Sending,
    Sent,
};

// What the "current file" box shows of a row of the file list.
struct RowFileDetails
{
    QPixmap icon;
    QString titleShort;
    QString titleLong;
    QString titleChs;
    QString productCode;
    QString titleID;
};

class InstallHost
{
public:
    virtual ~InstallHost() = default;

    // The window the install windows belong to and centre on.
    virtual QWidget *hostWindow() = 0;
    virtual InstallSettings installSettings() const = 0;

    virtual int fileRowCount() const = 0;
    // Folder (with its trailing separator) followed by the file name.
    virtual QString rowFilePathName(int row) const = 0;
    // Empty details for a row that does not exist.
    virtual RowFileDetails rowFileDetails(int row) const = 0;

    // Sets a row's transfer state and progress percent (a cell without a
    // value stays as it is) within one update of the grid.
    virtual void setRowTransferCells(int row, std::optional<TransferState> state, std::optional<int> percent) = 0;
};

} // namespace Install

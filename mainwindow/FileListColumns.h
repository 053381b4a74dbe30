#pragma once

#include <optional>

#include <QString>

#include "install/InstallHost.h"
#include "platform/GridColumn.h"

// The columns of the main window's file list, by index.
enum FileListColumn : int {
    FileListColumnNumber = 0,
    FileListColumnChecked = 1,
    FileListColumnIcon = 2,
    FileListColumnFileName = 3,
    FileListColumnFileNameNew = 4,
    FileListColumnProductCode = 5,
    FileListColumnTitleID = 6,
    FileListColumnUniqueID = 7,
    FileListColumnTicketID = 8,
    FileListColumnFileSize = 9,
    FileListColumnTransferOperation = 10,
    FileListColumnTransferProgress = 11,
    FileListColumnTitleLong = 12,
    FileListColumnTitleShort = 13,
    FileListColumnTitleChs = 14,
    FileListColumnPublisher = 15,
    FileListColumnRegionLockout = 16,
    FileListColumnAgeRating = 17,
    FileListColumnReleaseNumber = 18,
    FileListColumnModified = 19,
    FileListColumnAttributes = 20,
    FileListColumnFolder = 21,
    FileListColumnCount = 22,
};

// The 22 columns of the file list with their captions, widths and looks.
Platform::GridColumns fileListColumns();

// The transfer cell's text of each state ("开始传输" is the row's link to
// send it), and the state a cell's text shows; none for any other text.
QString transferStateText(Install::TransferState state);
std::optional<Install::TransferState> transferStateOfText(const QString &text);

// Row height of the file list: room for a 48 x 48 icon.
constexpr int kFileListRowHeight = 51;

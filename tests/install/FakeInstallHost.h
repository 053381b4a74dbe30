#pragma once

#include <optional>

#include <QList>
#include <QWidget>

#include "install/InstallHost.h"

// The main window as the install windows see it, over plain data: the FBI
// settings they read, the rows of the file list, and the transfer state
// and progress they write into the rows.
class FakeInstallHost final : public Install::InstallHost
{
public:
    struct Row
    {
        QString folder; // with its trailing "/"
        QString fileName;
        Install::RowFileDetails details;
        Install::TransferState state = Install::TransferState::Ready;
        int percent = 0;
    };

    // The 3DS at 127.0.0.1, every other value its default.
    FakeInstallHost();

    // The version at `index` of the main window's list, by index and text.
    void setFBIVersion(int index);
    // A row for the file at `path`; returns its number.
    int addRow(const QString &path);

    Install::InstallSettings settings;
    QList<Row> rows;

    QWidget *hostWindow() override { return &m_window; }
    Install::InstallSettings installSettings() const override { return settings; }
    int fileRowCount() const override { return int(rows.size()); }
    QString rowFilePathName(int row) const override;
    Install::RowFileDetails rowFileDetails(int row) const override;
    void setRowTransferCells(int row, std::optional<Install::TransferState> state,
                             std::optional<int> percent) override;

private:
    QWidget m_window;
};

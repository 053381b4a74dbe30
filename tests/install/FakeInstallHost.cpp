#include "FakeInstallHost.h"

using namespace Qt::Literals::StringLiterals;

FakeInstallHost::FakeInstallHost()
{
    settings.remoteIP = u"127.0.0.1"_s;
    setFBIVersion(0);
}

void FakeInstallHost::setFBIVersion(int index)
{
    static const QStringList versions{u"1.4.17 及以下"_s, u"2.0.0 - 2.4.2"_s, u"2.4.3 及以上"_s};
    settings.fbiVersionIndex = index;
    // An index outside the list leaves the text empty.
    settings.fbiVersionText = versions.value(index);
}

int FakeInstallHost::addRow(const QString &path)
{
    // With no slash, lastIndexOf gives -1, so the folder is empty and the whole path becomes the
    // name. For example, "/a/b.cia" gives "/a/" and "b.cia".
    const qsizetype slash = path.lastIndexOf(u'/');
    Row row;
    row.folder = path.left(slash + 1);
    row.fileName = path.mid(slash + 1);
    rows.append(row);
    return int(rows.size() - 1);
}

QString FakeInstallHost::rowFilePathName(int row) const
{
    if (row < 0 || row >= rows.size())
        return {};
    return rows.at(row).folder + rows.at(row).fileName;
}

Install::RowFileDetails FakeInstallHost::rowFileDetails(int row) const
{
    return row < 0 || row >= rows.size() ? Install::RowFileDetails() : rows.at(row).details;
}

void FakeInstallHost::setRowTransferCells(int row, std::optional<Install::TransferState> state,
                                          std::optional<int> percent)
{
    if (row < 0 || row >= rows.size())
        return;
    // A cell whose optional value is empty keeps its current value.
    if (state)
        rows[row].state = *state;
    if (percent)
        rows[row].percent = *percent;
}

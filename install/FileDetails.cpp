#include "install/FileDetails.h"

#include "mainwindow/FileListColumns.h"
#include "mainwindow/MainFormUnit.h"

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

FileDetails fileDetailsOfRow(const TMainForm &mainForm, int row, const QString &path, quint64 size)
{
    const Platform::Grid *grid = mainForm.NextGridFileList;
    const bool known = row >= 0 && row < grid->rowCount();
    const auto cell = [&](int column) { return known ? grid->cellText(row, column) : QString(); };
    FileDetails details;
    if (known)
        details.icon = grid->cellObject(row, FileListColumnIcon);
    details.gameName = fileGameNameText(cell(FileListColumnTitleShort), cell(FileListColumnTitleLong),
                                        cell(FileListColumnTitleChs));
    details.productCode = u"Product Code："_s + cell(FileListColumnProductCode) + u"    "_s + u"Title ID："_s
                          + cell(FileListColumnTitleID) + u"    "_s + u"文件大小："_s
                          + mainForm.Tarnik_FileSizeBytesToStr(size);
    details.filePathName = u"文件："_s + path;
    return details;
}

QStringList mainFormFilePathNames(const TMainForm &mainForm)
{
    QStringList paths;
    const int rows = mainForm.NextGridFileList->rowCount();
    paths.reserve(rows);
    for (int row = 0; row < rows; ++row)
        paths.append(mainForm.rowFilePathName(row));
    return paths;
}

qsizetype indexOfIgnoringCase(const QStringList &list, const QString &path)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).compare(path, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace Install

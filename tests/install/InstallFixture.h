#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include "TestSupport.h"

// The files an install test sends, in a temporary folder of the test's own.
struct FileFixture
{
    QTemporaryDir dir;

    // Writes `bytes` as `name` in the folder; the file's full path.
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        const QString path = dir.filePath(name);
        if (!TestSupport::writeFile(path, bytes))
            qFatal("cannot write the test file %s", qPrintable(path));
        return path;
    }

    // One file a content, named `stem` + its index + ".cia".
    QStringList writeFiles(const QString &stem, const QList<QByteArray> &contents) const
    {
        QStringList paths;
        for (qsizetype i = 0; i < contents.size(); ++i)
            paths.append(writeFile(stem + QString::number(i) + QStringLiteral(".cia"), contents.at(i)));
        return paths;
    }
};

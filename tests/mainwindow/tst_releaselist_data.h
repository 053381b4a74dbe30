#pragma once

#include <QByteArray>
#include <QString>

// A release list of `count` releases in the layout of "3dsreleases.xml",
// release i (from 1) having id i and the Title ID generatedTitleId(i).
QByteArray generatedReleaseList(int count);
QString generatedTitleId(int index);

// Releases that a plain scan of the document would answer differently
// from the query (kept out of the test source, whose raw string moc
// cannot read).
QByteArray trickyReleaseList();

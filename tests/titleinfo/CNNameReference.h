#pragma once

#include <QString>
#include <QStringList>

// The Chinese title search written step by step, one pass over the whole
// list for the first word and one over a candidate list for every further
// word. The program's own search must give exactly what this gives.
namespace CNNameReference {

// Position (from 1) of the occurrence of the token that the search stops
// at, or 0: each occurrence followed by an ASCII letter sends the search on
// from that letter.
qsizetype FindWord(const QString &token, const QString &line);

QString SearchCNName(const QStringList &NameList, const QString &EngName);

} // namespace CNNameReference

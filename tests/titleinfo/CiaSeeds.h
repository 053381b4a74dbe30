#pragma once

#include <QList>
#include <QString>

#include "titleinfo/CiaFixture.h"

namespace CiaFixture {

struct NamedCia
{
    QString name;
    Cia cia;
};

// A spread of well-formed and odd CIA files: the seed corpus of the
// fuzzer and inputs for tests that want many shapes.
QList<NamedCia> seedFiles();

} // namespace CiaFixture

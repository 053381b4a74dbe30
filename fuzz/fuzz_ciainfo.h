#pragma once

#include <QByteArrayView>
#include <QString>

namespace Fuzz {

// Loads the bytes as a CIA file, the way the fuzz target feeds them to the
// reader, and returns which of the reader's promises broke (see
// CiaInvariants), or empty text when all held.
QString ciaInfoViolation(QByteArrayView input);

} // namespace Fuzz

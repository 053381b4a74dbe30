#pragma once

#include <QString>

class TCIAInfo;

namespace CiaFixture {

// What must hold after any LoadFromFile of a regular file, whatever its
// bytes; empty text when all holds, else what broke.
QString invariantViolation(const TCIAInfo &info, bool result, quint64 bytesRequested);

} // namespace CiaFixture

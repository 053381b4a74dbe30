#pragma once

#include <QString>

#include "platform/Result.h"

// The system's reasons in the program's language. Every message that names
// why the system refused something takes its reason from here, so a reason
// reads the same in every box whatever language the system is set to.
namespace Platform {

// The reason for an errno value, in Chinese; an unknown code reads as a
// system error with its number.
QString systemErrorText(int error);

// Whether `error` is a file system's refusal of a call it cannot do at all
// (FUSE FAT has no chmod, no ftruncate): what a copy or a save does without.
bool refusedByFileSystem(int error);

// The system's refusal `error` for `path`, with its reason from above.
Error systemError(int error, const QString &path = {});

} // namespace Platform

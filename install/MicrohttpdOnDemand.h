#pragma once

// libmicrohttpd is loaded when the first file server starts, not at every
// start of the program.
namespace Install {

// Loads the library once; false when it cannot be loaded (the reason goes
// to the program's warnings).
bool loadMicrohttpd();
// The file name the library is loaded by, for messages.
const char *microhttpdLibraryName();
// Another file name to load; only before the first load.
void setMicrohttpdLibraryName(const char *name);

} // namespace Install

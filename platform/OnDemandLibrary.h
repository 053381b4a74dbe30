#pragma once

#include <atomic>
#include <mutex>

#include "platform/Result.h"

// System libraries that only some runs need (the file server's HTTP library,
// GIO for the trash) are loaded at their first use: linked, they and all
// they depend on would load at every start of the program.
namespace Platform {

class OnDemandLibrary final
{
public:
    // fileName is the library's soname; nothing is loaded yet. Its user
    // checks at build time that the name fits the header it compiles
    // against, so another ABI fails the build instead of loading here.
    explicit OnDemandLibrary(const char *fileName);
    OnDemandLibrary(const OnDemandLibrary &) = delete;
    OnDemandLibrary &operator=(const OnDemandLibrary &) = delete;

    const char *fileName() const;
    // Another file to load in its place (tests); only before the first load.
    void setFileName(const char *fileName);

    // Loads the library on the first call, from whichever thread; it stays
    // loaded for the life of the process, and every call returns that first
    // outcome. A failure's path is the file name, so messages can name it.
    const Result<void> &load();

    // The loaded library's function of that name; nullptr when the library
    // is not loaded or lacks it.
    void *symbol(const char *name) const;

private:
    const char *m_fileName;
    std::once_flag m_once;
    std::atomic<void *> m_handle = nullptr;
    Result<void> m_outcome;
};

// Looks functions up in a loaded library, typed as the caller declares them,
// and remembers the first one missing, so a table of them is checked at once.
class LibraryFunctions final
{
public:
    explicit LibraryFunctions(const OnDemandLibrary &library);

    // nullptr when missing; the log says which.
    template<typename Function>
    Function *get(const char *name)
    {
        return reinterpret_cast<Function *>(lookUp(name));
    }

    // Every function was found; else an error with the library's file name
    // as its path that names the first function missing.
    Result<void> outcome() const;

private:
    void *lookUp(const char *name);

    const OnDemandLibrary &m_library;
    const char *m_missing = nullptr;
};

} // namespace Platform

// The function `name` of a library, typed as its header declares it, so the
// name looked up and the type it is called with cannot differ.
#define SORVANE_LIBRARY_FUNCTION(functions, name) ((functions).get<decltype(::name)>(#name))

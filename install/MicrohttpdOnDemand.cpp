/*
 * Loads libmicrohttpd only when first asked for, looks up each function the file server calls into
 * an Install::Microhttpd table, and keeps the outcome for every later call. library() holds the
 * one library object that both resolve() and setMicrohttpdLibraryName() work on. A new file name
 * therefore only counts if it is set before loadMicrohttpd() first runs, because that first
 * result, success or failure, is stored in a static.
 */
#include "install/MicrohttpdOnDemand.h"

#include "platform/OnDemandLibrary.h"

namespace {

// Releases from 0.9.71 (where MHD_Result, which the declarations here use,
// came in) through 1.0.x are all libmicrohttpd.so.12.
static_assert(MHD_VERSION >= 0x00097100 && MHD_VERSION < 0x01010000,
              "this libmicrohttpd header is not of libmicrohttpd.so.12: check its soname and the name below");

Platform::OnDemandLibrary &library()
{
    // A function-local static, built on the first call, so the name setter and the loader always
    // reach the same object.
    static Platform::OnDemandLibrary microhttpd("libmicrohttpd.so.12");
    return microhttpd;
}

Platform::Result<Install::Microhttpd> resolve()
{
    if (const Platform::Result<void> &loaded = library().load(); !loaded)
        return loaded.error();
    // All ten lookups go through this one object, and the table is filled before any of them is
    // checked; functions.outcome() below then decides whether the table is returned or an error
    // is.
    Platform::LibraryFunctions functions(library());
    const Install::Microhttpd mhd{
        .startDaemon = SORVANE_LIBRARY_FUNCTION(functions, MHD_start_daemon),
        .stopDaemon = SORVANE_LIBRARY_FUNCTION(functions, MHD_stop_daemon),
        .getDaemonInfo = SORVANE_LIBRARY_FUNCTION(functions, MHD_get_daemon_info),
        .getConnectionInfo = SORVANE_LIBRARY_FUNCTION(functions, MHD_get_connection_info),
        .setConnectionOption = SORVANE_LIBRARY_FUNCTION(functions, MHD_set_connection_option),
        .queueResponse = SORVANE_LIBRARY_FUNCTION(functions, MHD_queue_response),
        .createResponseFromBuffer = SORVANE_LIBRARY_FUNCTION(functions, MHD_create_response_from_buffer),
        .createResponseFromFd64 = SORVANE_LIBRARY_FUNCTION(functions, MHD_create_response_from_fd64),
        .destroyResponse = SORVANE_LIBRARY_FUNCTION(functions, MHD_destroy_response),
        .addResponseHeader = SORVANE_LIBRARY_FUNCTION(functions, MHD_add_response_header),
    };
    if (Platform::Result<void> complete = functions.outcome(); !complete)
        return complete.error();
    return mhd;
}

} // namespace

namespace Install {

const Platform::Result<Microhttpd> &loadMicrohttpd()
{
    // resolve() runs once, on the first call. A failure is stored as well, so later calls return
    // it again and never retry, even if the name has been changed since.
    static const Platform::Result<Microhttpd> loaded = resolve();
    return loaded;
}

void setMicrohttpdLibraryName(const char *fileName)
{
    library().setFileName(fileName);
}

} // namespace Install

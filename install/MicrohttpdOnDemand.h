#pragma once

#include <microhttpd.h>

#include "platform/Result.h"

// libmicrohttpd is loaded when the first file server starts, not at every
// start of the program: linked, it and its TLS stack would load with every
// run, although most runs never serve a file.
namespace Install {

// The library's functions the file server calls, typed as its header
// declares them; variadic ones are called with their whole argument list.
struct Microhttpd final
{
    decltype(&::MHD_start_daemon) startDaemon;
    decltype(&::MHD_stop_daemon) stopDaemon;
    decltype(&::MHD_get_daemon_info) getDaemonInfo;
    decltype(&::MHD_get_connection_info) getConnectionInfo;
    decltype(&::MHD_set_connection_option) setConnectionOption;
    decltype(&::MHD_queue_response) queueResponse;
    decltype(&::MHD_create_response_from_buffer) createResponseFromBuffer;
    decltype(&::MHD_create_response_from_fd64) createResponseFromFd64;
    decltype(&::MHD_destroy_response) destroyResponse;
    decltype(&::MHD_add_response_header) addResponseHeader;
};

// Loads the library and looks its functions up, once, on the first call.
// A failure's path is the library's file name.
const Platform::Result<Microhttpd> &loadMicrohttpd();
// Another file to load in its place (tests); only before the first load.
void setMicrohttpdLibraryName(const char *fileName);

} // namespace Install

// The file server's calls into libmicrohttpd, resolved when the first server
// starts. Linking the library would load it, and the TLS stack it depends on,
// at every start of the program although most runs never serve a file.
// Every MHD_ function the server calls needs its forwarder here.
#include "install/MicrohttpdOnDemand.h"

#include <cerrno>
#include <cstdarg>
#include <mutex>

#include <dlfcn.h>
#include <microhttpd.h>

#include <QtGlobal>

namespace {

const char *g_libraryName = "libmicrohttpd.so.12";

void *library()
{
    static void *handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        handle = ::dlopen(g_libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            qWarning("%s", ::dlerror());
    });
    return handle;
}

// The library's own function; only called once a daemon exists, so the
// library is loaded by then.
template <typename Fn>
Fn resolved(const char *name)
{
    void *handle = library();
    return handle ? reinterpret_cast<Fn>(::dlsym(handle, name)) : nullptr;
}

#define MHD_FORWARD(name) \
    static const auto real = resolved<decltype(&::name)>(#name)

} // namespace

namespace Install {

bool loadMicrohttpd()
{
    return library() != nullptr;
}

const char *microhttpdLibraryName()
{
    return g_libraryName;
}

void setMicrohttpdLibraryName(const char *name)
{
    g_libraryName = name;
}

} // namespace Install

extern "C" {

MHD_Daemon *MHD_start_daemon(unsigned int flags, uint16_t port, MHD_AcceptPolicyCallback apc, void *apc_cls,
                             MHD_AccessHandlerCallback dh, void *dh_cls, ...)
{
    MHD_FORWARD(MHD_start_daemon_va);
    if (!real) {
        errno = ELIBACC;
        return nullptr;
    }
    va_list options;
    va_start(options, dh_cls);
    MHD_Daemon *daemon = real(flags, port, apc, apc_cls, dh, dh_cls, options);
    va_end(options);
    return daemon;
}

void MHD_stop_daemon(MHD_Daemon *daemon)
{
    MHD_FORWARD(MHD_stop_daemon);
    real(daemon);
}

// The information asked for here takes no further arguments.
const MHD_DaemonInfo *MHD_get_daemon_info(MHD_Daemon *daemon, MHD_DaemonInfoType info_type, ...)
{
    MHD_FORWARD(MHD_get_daemon_info);
    return real(daemon, info_type);
}

// Likewise: the socket of a connection takes no further arguments.
const MHD_ConnectionInfo *MHD_get_connection_info(MHD_Connection *connection, MHD_ConnectionInfoType info_type, ...)
{
    MHD_FORWARD(MHD_get_connection_info);
    return real(connection, info_type);
}

// Only the time-out is set here, which takes one unsigned int.
MHD_Result MHD_set_connection_option(MHD_Connection *connection, MHD_CONNECTION_OPTION option, ...)
{
    MHD_FORWARD(MHD_set_connection_option);
    va_list arguments;
    va_start(arguments, option);
    const unsigned int seconds = va_arg(arguments, unsigned int);
    va_end(arguments);
    return real(connection, option, seconds);
}

MHD_Result MHD_queue_response(MHD_Connection *connection, unsigned int status_code, MHD_Response *response)
{
    MHD_FORWARD(MHD_queue_response);
    return real(connection, status_code, response);
}

MHD_Response *MHD_create_response_from_buffer(size_t size, void *buffer, MHD_ResponseMemoryMode mode)
{
    MHD_FORWARD(MHD_create_response_from_buffer);
    return real(size, buffer, mode);
}

MHD_Response *MHD_create_response_from_fd64(uint64_t size, int fd)
{
    MHD_FORWARD(MHD_create_response_from_fd64);
    return real(size, fd);
}

void MHD_destroy_response(MHD_Response *response)
{
    MHD_FORWARD(MHD_destroy_response);
    real(response);
}

MHD_Result MHD_add_response_header(MHD_Response *response, const char *header, const char *content)
{
    MHD_FORWARD(MHD_add_response_header);
    return real(response, header, content);
}

} // extern "C"

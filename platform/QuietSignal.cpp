/*
 * Makes a signal harmless once per signal number by putting an empty handler where the default
 * action stood, and caches the answer in static tables under a mutex.
 */
#include "platform/QuietSignal.h"

#include <csignal>
#include <mutex>

namespace Platform {
namespace {

void doNothing(int)
{
}

} // namespace

bool quietSignal(int signal)
{
    // Each signal is looked at once; later calls only read the answer.
    static std::mutex mutex;
    static bool looked[NSIG] = {};
    static bool quiet[NSIG] = {};
    // Refused before locking, since such numbers would index past the NSIG-sized tables.
    if (signal <= 0 || signal >= NSIG)
        return false;
    const std::lock_guard lock(mutex);
    if (looked[signal])
        return quiet[signal];
    looked[signal] = true;
    struct sigaction current {};
    // looked is already set, so a failed query stays false on every later call without a retry.
    if (::sigaction(signal, nullptr, &current) != 0)
        return false;
    const bool siginfo = (current.sa_flags & SA_SIGINFO) != 0;
    if (!siginfo && (current.sa_handler == SIG_IGN || current.sa_handler == doNothing)) {
        quiet[signal] = true;
    } else if (!siginfo && current.sa_handler == SIG_DFL) {
        struct sigaction quietly {};
        quietly.sa_handler = doNothing;
        quietly.sa_flags = SA_RESTART;
        sigemptyset(&quietly.sa_mask);
        quiet[signal] = ::sigaction(signal, &quietly, nullptr) == 0;
    }
    return quiet[signal];
}

} // namespace Platform

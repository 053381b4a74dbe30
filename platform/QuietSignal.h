#pragma once

// Signals whose default action ends the process but that this program only
// wants to see as a failed call (SIGPIPE from sendfile, SIGIO from a broken
// file lease).
namespace Platform {

// Makes `signal` harmless, once per signal: a handler that does nothing
// where the default action stood. A handler rather than SIG_IGN, because an
// ignored signal stays ignored in the programs we start. True when the
// signal is harmless now (ignored or quietly handled); false when the
// program handles it in its own way, which is then left as it is.
bool quietSignal(int signal);

} // namespace Platform

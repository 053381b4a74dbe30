/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal through a self-pipe. The handler writes each
 * signal number as one byte into a non-blocking pipe, a QSocketNotifier on the read end wakes the
 * event loop, and readPipe() emits received() per byte. The pipe ends are process globals, so
 * while one object lives, another one built stays inert with no notifier.
 */
#include "platform/TerminationSignals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace Platform {
namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by the notifier; -1 while no object lives.
volatile sig_atomic_t g_writeEnd = -1;
int g_readEnd = -1;

void onSignal(int signal)
{
    // Only what a signal handler may do: one write to a non-blocking pipe.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (g_writeEnd >= 0)
        static_cast<void>(::write(g_writeEnd, &number, 1));
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    int ends[2];
    if (g_readEnd >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : Handled)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (m_notifier == nullptr)
        return;
    for (const int signal : Handled)
        std::signal(signal, SIG_DFL);
    // The write end is cleared before closing, so a late handler sees -1 rather than a closed
    // descriptor.
    const int writeEnd = g_writeEnd;
    g_writeEnd = -1;
    ::close(writeEnd);
    delete m_notifier;
    ::close(g_readEnd);
    g_readEnd = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char numbers[16];
    ssize_t got;
    // Reads in chunks until the non-blocking pipe is empty, so signals queued between wake-ups are
    // all emitted.
    while ((got = ::read(g_readEnd, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            emit received(numbers[i]);
    }
}

} // namespace Platform

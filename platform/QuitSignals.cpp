#include "QuitSignals.h"

#if JUCE_WINDOWS

namespace ordo
{
// Windows ends a session with messages to the windows, not with signals, and
// the framework already turns those into a quit: nothing is caught here, and
// isActive() says so.
QuitSignals::QuitSignals (std::function<void()> quitFunction)
    : quit (std::move (quitFunction))
{
}

QuitSignals::~QuitSignals() = default;

void QuitSignals::signalArrived()
{
    quit();
}
} // namespace ordo

#else

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ordo
{
namespace
{
constexpr std::array<int, 2> quitSignals { SIGTERM, SIGHUP };

// The pipe the handler writes into: its two ends, -1 while none is set up.
int wakeRead = -1;
volatile std::sig_atomic_t wakeWrite = -1;

void quitSignalHandler (int)
{
    const auto savedErrno = errno;
    const char byte = 1;

    if (wakeWrite >= 0) [[maybe_unused]]
        const auto written = ::write (wakeWrite, &byte, 1);

    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> quitFunction)
    : quit (std::move (quitFunction))
{
    jassert (wakeRead < 0); // one per process

    int ends[2];

    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    wakeRead = ends[0];
    wakeWrite = ends[1];

    juce::LinuxEventLoop::registerFdCallback (wakeRead, [this] (int) { signalArrived(); });

    struct sigaction action
    {
    };
    action.sa_handler = quitSignalHandler;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const auto signal : quitSignals)
        sigaction (signal, &action, nullptr);

    active = true;
}

QuitSignals::~QuitSignals()
{
    if (! active)
        return;

    for (const auto signal : quitSignals)
        std::signal (signal, SIG_DFL);

    juce::LinuxEventLoop::unregisterFdCallback (wakeRead);
    ::close (wakeWrite);
    ::close (wakeRead);
    wakeWrite = -1;
    wakeRead = -1;
}

void QuitSignals::signalArrived()
{
    // Several signals in a row are one quit.
    char bytes[64];

    while (::read (wakeRead, bytes, sizeof (bytes)) > 0)
    {
    }

    quit();
}
} // namespace ordo

#endif

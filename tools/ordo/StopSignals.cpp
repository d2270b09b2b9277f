#include "StopSignals.h"

#include <csignal>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ordo::cli
{
namespace
{
std::atomic<bool> stopFlag { false };
volatile std::sig_atomic_t stopSignal = 0;
} // namespace

#if defined(_WIN32)

// Windows sends Ctrl-C, Ctrl-Break and the end of the console or the session
// as console events, each on a thread of its own made for it. Ctrl-C counts
// as SIGINT, every other event as SIGTERM, so that the tool stops and exits
// as on Linux (128 + the signal's number).
static BOOL WINAPI requestStop (DWORD event)
{
    const auto interrupt = event == CTRL_C_EVENT;
    stopSignal = interrupt ? SIGINT : SIGTERM;
    stopFlag = true;

    // A closed console, a logoff or a shutdown ends the process as soon as
    // this returns: waiting here lets the command finish as it would on
    // Linux (the reset of a device in its loader goes out) until the process
    // ends on its own, or until Windows' own grace time is over.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep (INFINITE);

    return TRUE;
}

ScopedStopSignals::ScopedStopSignals()
{
    SetConsoleCtrlHandler (requestStop, TRUE);
}

ScopedStopSignals::~ScopedStopSignals()
{
    SetConsoleCtrlHandler (requestStop, FALSE);
}

#else

// A C function, as a signal handler is; of this file only.
extern "C"
{
    static void requestStop (int signalNumber)
    {
        stopSignal = signalNumber;
        stopFlag = true;
    }
}

ScopedStopSignals::ScopedStopSignals()
{
    previousInterrupt = std::signal (SIGINT, requestStop);
    previousTerminate = std::signal (SIGTERM, requestStop);
}

ScopedStopSignals::~ScopedStopSignals()
{
    std::signal (SIGINT, previousInterrupt);
    std::signal (SIGTERM, previousTerminate);
}

#endif

const std::atomic<bool>& ScopedStopSignals::stopRequested()
{
    return stopFlag;
}

int ScopedStopSignals::signalNumber()
{
    return (int) stopSignal;
}
} // namespace ordo::cli

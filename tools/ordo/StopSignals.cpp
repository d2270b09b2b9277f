#include "StopSignals.h"

#include <csignal>

namespace ordo::cli
{
namespace
{
std::atomic<bool> stopFlag { false };
volatile std::sig_atomic_t stopSignal = 0;
} // namespace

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

const std::atomic<bool>& ScopedStopSignals::stopRequested()
{
    return stopFlag;
}

int ScopedStopSignals::signalNumber()
{
    return (int) stopSignal;
}
} // namespace ordo::cli

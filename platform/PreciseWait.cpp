#include "PreciseWait.h"

#include <cerrno>
#include <chrono>
#include <thread>

#if JUCE_LINUX
#include <sys/prctl.h>
#include <time.h>
#endif

namespace ordo
{
namespace
{
// How long before the deadline the sleep ends and the spin takes over. With
// the thread's timer slack at its least (below), the kernel wakes a sleeper
// 40-60 microseconds late on these machines (measured: median 40, 90 % within
// 62); a sleep that overshoots only makes that one wait longer, by a few
// microseconds, and the deadlines are absolute, so nothing adds up. Every
// microsecond here is spun: at 0.3 ms, the pauses of a firmware upgrade kept
// a core busy for a fifth of the run; at 0.1 ms, the 8,500 pauses of a 16 KiB
// upgrade still spun for most of the CPU time it took.
constexpr double spinSeconds = 0.00005;

void sleepUntil (double wakeUpSeconds) noexcept
{
#if JUCE_LINUX
    // The default slack of 50 microseconds would be added to every wake-up;
    // only the waiting thread's own timers are affected.
    thread_local const bool slackTightened = [] { return ::prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0; }();
    juce::ignoreUnused (slackTightened);

    // steady_clock is CLOCK_MONOTONIC here: an absolute deadline on it.
    timespec deadline;
    deadline.tv_sec = (time_t) wakeUpSeconds;
    deadline.tv_nsec = (long) ((wakeUpSeconds - (double) deadline.tv_sec) * 1.0e9);

    while (::clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    {
    }
#else
    using namespace std::chrono;
    std::this_thread::sleep_until (
        steady_clock::time_point (duration_cast<steady_clock::duration> (duration<double> (wakeUpSeconds))));
#endif
}
} // namespace

double PreciseWait::now() noexcept
{
    using namespace std::chrono;
    return duration<double> (steady_clock::now().time_since_epoch()).count();
}

void PreciseWait::until (double deadlineSeconds) noexcept
{
    const auto wakeUp = deadlineSeconds - spinSeconds;

    if (now() < wakeUp)
        sleepUntil (wakeUp);

    while (now() < deadlineSeconds)
        std::this_thread::yield();
}

void PreciseWait::forMilliseconds (double milliseconds) noexcept
{
    until (now() + milliseconds / 1000.0);
}
} // namespace ordo

#include "PreciseWait.h"

#include <chrono>
#include <thread>

namespace ordo
{
namespace
{
// How long before the deadline the sleep ends and the spin takes over. The
// kernel wakes a sleeper up to a few tenths of a millisecond late on these
// machines; a sleep that overshoots anyway only makes that one wait longer.
constexpr double spinSeconds = 0.0003;
} // namespace

double PreciseWait::now() noexcept
{
    using namespace std::chrono;
    return duration<double> (steady_clock::now().time_since_epoch()).count();
}

void PreciseWait::until (double deadlineSeconds) noexcept
{
    using namespace std::chrono;

    const auto wakeUp = deadlineSeconds - spinSeconds;

    if (now() < wakeUp)
        std::this_thread::sleep_until (
            steady_clock::time_point (duration_cast<steady_clock::duration> (duration<double> (wakeUp))));

    while (now() < deadlineSeconds)
        std::this_thread::yield();
}

void PreciseWait::forMilliseconds (double milliseconds) noexcept
{
    until (now() + milliseconds / 1000.0);
}
} // namespace ordo

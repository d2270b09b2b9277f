#pragma once

#include <juce_core/juce_core.h>

/*  Waits that are never shorter than asked and barely longer: the unit's
    protocols need a minimum pause after some messages, and a transfer of a
    few hundred pauses must not drift.

    The wait sleeps until shortly before its deadline (an absolute deadline,
    so that sleeps that overshoot do not add up) and spins only for the last
    50 microseconds, so a long series of waits keeps a core busy for a
    small part of the time. On Linux the first wait of a thread sets that
    thread's timer slack to its least, so that it wakes up on time. Any
    thread.
*/
namespace ordo
{
class PreciseWait
{
public:
    /** A monotonic clock in seconds. */
    static double now() noexcept;

    /** Returns no earlier than the given time of now(). */
    static void until (double deadlineSeconds) noexcept;

    /** Returns no earlier than the given number of milliseconds from now. */
    static void forMilliseconds (double milliseconds) noexcept;
};
} // namespace ordo

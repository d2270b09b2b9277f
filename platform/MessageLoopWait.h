#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <limits>

/*  Waiting without freezing the window: a step that blocks its thread until
    an answer, a download or a pause is over keeps the message loop running
    when that thread is the message thread, so that the window repaints and
    input is read meanwhile. Anywhere else (a worker thread, the command-line
    tool's main thread without a message loop, or once the loop has been
    told to stop) the thread sleeps instead, or waits for an event that ends
    the round early.

    Any thread; what a round on the message thread dispatches runs on it.
*/
namespace ordo
{
class MessageLoopWait
{
public:
    /** How long one round of a wait lasts before the condition is looked at
        again: running the message loop, or elsewhere sleeping (or waiting
        for wakeUp, when given, which ends the round as soon as it is
        signalled). A round is never longer than the time left.
    */
    struct Rounds
    {
        int pumpingMs = 1;
        int elsewhereMs = 1;
        juce::WaitableEvent* wakeUp = nullptr;
    };

    /** A deadline that never passes. */
    static constexpr double noDeadline = std::numeric_limits<double>::infinity();

    /** Whether a wait on this thread runs the message loop: this is the
        message thread, and its loop has not been told to stop.
    */
    static bool canPump() noexcept;

    /** Waits until done() holds or the deadline (in PreciseWait::now()
        seconds) passes; returns done() as it was last seen.
    */
    static bool until (const std::function<bool()>& done, double deadlineSeconds, Rounds rounds);

    /** Waits this long, running the message loop meanwhile when it can. */
    static void pause (int milliseconds);
};
} // namespace ordo

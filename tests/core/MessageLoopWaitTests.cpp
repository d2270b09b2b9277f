#include "platform/MessageLoopWait.h"
#include "platform/PreciseWait.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

/*  A wait on the message thread runs the loop (what was posted meanwhile
    is handled); a wait anywhere else never touches it, and ends at its
    deadline or when the condition holds.
*/
namespace
{
using ordo::MessageLoopWait;
using ordo::PreciseWait;

/** A bound for a wait that should end at once, not a measure of speed. */
constexpr double generousSeconds = 5.0;

TEST (MessageLoopWait, OnTheMessageThreadTheLoopRuns)
{
    auto* messageManager = juce::MessageManager::getInstance();
    ASSERT_TRUE (messageManager->isThisTheMessageThread());
    EXPECT_TRUE (MessageLoopWait::canPump());

    // What is posted is handled during the wait; a wait that only slept
    // would reach its deadline with the flag still down.
    auto posted = std::make_shared<bool> (false);
    ASSERT_TRUE (juce::MessageManager::callAsync ([posted] { *posted = true; }));
    EXPECT_TRUE (MessageLoopWait::until ([posted] { return *posted; }, PreciseWait::now() + generousSeconds, { 1, 1 }));

    // And during a pause.
    auto paused = std::make_shared<bool> (false);
    ASSERT_TRUE (juce::MessageManager::callAsync ([paused] { *paused = true; }));
    MessageLoopWait::pause (20);
    EXPECT_TRUE (*paused);
}

TEST (MessageLoopWait, ElsewhereTheThreadWaitsForItsConditionOrDeadline)
{
    juce::MessageManager::getInstance();

    std::atomic<bool> pumped { true };
    std::atomic<bool> missed { true };
    std::atomic<bool> answered { false };
    std::atomic<bool> flag { false };
    juce::WaitableEvent arrived;

    std::thread worker (
        [&]
        {
            pumped = MessageLoopWait::canPump();

            // Nothing comes: the deadline ends the wait, with the condition false.
            missed = MessageLoopWait::until ([] { return false; }, PreciseWait::now() + 0.03, { 1, 5 });

            // Set and signalled by another thread: the wait ends with it.
            answered = MessageLoopWait::until ([&flag] { return flag.load(); }, PreciseWait::now() + generousSeconds,
                                               { 1, 33, &arrived });
        });

    std::thread answer (
        [&]
        {
            flag = true;
            arrived.signal();
        });

    answer.join();
    worker.join();

    EXPECT_FALSE (pumped);
    EXPECT_FALSE (missed);
    EXPECT_TRUE (answered);
}
} // namespace

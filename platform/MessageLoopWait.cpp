#include "MessageLoopWait.h"

#include "PreciseWait.h"

#include <juce_events/juce_events.h>

namespace ordo
{
bool MessageLoopWait::canPump() noexcept
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread() &&
           ! messageManager->hasStopMessageBeenSent();
}

bool MessageLoopWait::until (const std::function<bool()>& done, double deadlineSeconds, Rounds rounds)
{
    for (;;)
    {
        if (done())
            return true;

        const auto remainingMs = (deadlineSeconds - PreciseWait::now()) * 1000.0;

        if (remainingMs <= 0.0)
            return done();

        const auto pumping = canPump();
        const auto roundMs = pumping ? rounds.pumpingMs : rounds.elsewhereMs;
        const auto thisRoundMs = juce::jmax (1, (int) juce::jmin ((double) roundMs, remainingMs));

        if (pumping)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (thisRoundMs);
        else if (rounds.wakeUp != nullptr)
            rounds.wakeUp->wait (thisRoundMs);
        else
            juce::Thread::sleep (thisRoundMs);
    }
}

void MessageLoopWait::pause (int milliseconds)
{
    until ([] { return false; }, PreciseWait::now() + milliseconds / 1000.0, { milliseconds, milliseconds });
}
} // namespace ordo

#include "RepaintFallback.h"

RepaintFallback::RepaintFallback (juce::Component& window)
    : watched (&window)
{
    // About the display's own rate: a change shows within a frame, as it would
    // with the blanks.
    startTimerHz (60);
}

RepaintFallback::~RepaintFallback()
{
    stopTimer();
    listenTo (nullptr);
}

bool RepaintFallback::isSendingRepaints() const noexcept
{
    return ticksSinceBlank >= ticksWithoutBlank;
}

void RepaintFallback::listenTo (juce::ComponentPeer* peer)
{
    // A peer that has gone took its listeners with it.
    if (listenedPeer != nullptr && juce::ComponentPeer::isValidPeer (listenedPeer))
        listenedPeer->removeVBlankListener (this);

    listenedPeer = peer;

    if (listenedPeer != nullptr)
        listenedPeer->addVBlankListener (this);

    // A new window gets the same time as the first to show its blanks.
    ticksSinceBlank = 0;
}

void RepaintFallback::onVBlank()
{
    ticksSinceBlank = 0;
}

void RepaintFallback::timerCallback()
{
    auto* peer = watched != nullptr ? watched->getPeer() : nullptr;

    if (peer != listenedPeer)
        listenTo (peer);

    if (ticksSinceBlank < ticksWithoutBlank)
    {
        ++ticksSinceBlank;
        return;
    }

    if (peer == nullptr)
        return;

    // Every window of the editor (menus, alerts, dialogs) shares the display
    // that sends no blanks. Sending the repaints can run messages, which may
    // close a window: the list is walked from its end, each entry read anew.
    for (auto i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* each = juce::ComponentPeer::getPeer (i))
            each->performAnyPendingRepaintsNow();
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  On Windows the framework sends a window's repaints to the screen only when
    the display reports a vertical blank, which a thread per display waits
    for. Where no blank ever comes (a display driver that cannot wait for one,
    as Wine's cannot, or no display found for the window), the window shows
    its first frame and then never changes on screen, whatever the editor
    draws.

    This listens to the blanks of one window. While none has arrived for a
    quarter of a second, it sends the pending repaints of every window of the
    editor to the screen itself, about 60 times a second; as soon as blanks
    arrive it leaves the work to the framework again. Where blanks come, it
    costs a timer call per frame and nothing else.

    Made, used and deleted on the message thread; the blanks are reported
    there too.
*/
class RepaintFallback final : private juce::Timer, private juce::ComponentPeer::VBlankListener
{
public:
    /** Watches the blanks of the window of this component (its peer, which
        may come later or change).
    */
    explicit RepaintFallback (juce::Component& window);
    ~RepaintFallback() override;

    /** True while no blank has come for a while and this sends the repaints. */
    bool isSendingRepaints() const noexcept;

    /** Timer ticks (of about 16 ms) without a blank before this takes over. */
    static constexpr int ticksWithoutBlank = 15;

private:
    void timerCallback() override;
    void onVBlank() override;
    void listenTo (juce::ComponentPeer* peer);

    juce::Component::SafePointer<juce::Component> watched;
    juce::ComponentPeer* listenedPeer = nullptr;
    int ticksSinceBlank = 0;

    JUCE_DECLARE_NON_COPYABLE (RepaintFallback)
};

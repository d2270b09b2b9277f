#pragma once

#include "model/ControlLookup.h"
#include "platform/MidiPorts.h"

#include <functional>
#include <mutex>

/*  Touch a control on the unit to find it on the screen: listens to the
    connected unit's MIDI input (the input of the same name as the output the
    editor sends to) and, for each message a control could have sent, tells
    which control of the current mapping sends it (the lowest id when
    several do).

    Messages arrive on the port's thread; only the latest one waiting is
    kept, and the control is looked up and told on the message thread, so a
    moving fader's stream costs one lookup per turn of the message loop.
    Nothing is told once the listener is gone or listens elsewhere. A port
    that is missing or does not open leaves it listening to nothing, without
    a word: the editor works as well without it. While the unit is away (not
    plugged in yet, or its port closed: unplugged, switched off, restarted),
    the listener looks for a port of that name twice a second and listens
    again as soon as the unit is there.

    Constructed, used and destroyed on the message thread.
*/
class UnitTouchListener : private ordo::MidiInputPortCallback, private juce::AsyncUpdater, private juce::Timer
{
public:
    /** currentMap gives the mapping the unit works with now; touched gets
        the id of the control that sends a message that arrived.
    */
    UnitTouchListener (std::function<juce::ValueTree()> currentMap, std::function<void (int id)> touched);
    ~UnitTouchListener() override;

    /** Listens to the input of this name instead (the empty name: to none).
        The name it listens to already is opened again only when its port
        did not open or its device has gone.
    */
    void listenTo (const juce::String& portName);

    /** Closes the port; nothing more is told until listenTo(). */
    void stop();

    /** True while a port is open and its device has not gone. */
    bool isListening() const;

private:
    void handleIncomingMidiMessage (ordo::MidiInputPort& source, const juce::MidiMessage& message) override;
    void inputPortClosed (ordo::MidiInputPort& source) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** Opens and starts the input of listenedName; false when it is not there. */
    bool open();

    /** How often a unit that went away is looked for. */
    static constexpr int lookAgainMs = 500;

    std::function<juce::ValueTree()> getCurrentMap;
    std::function<void (int)> onTouched;

    juce::String listenedName;
    std::unique_ptr<ordo::MidiInputPort> port;
    std::atomic<bool> portClosed { false };

    std::mutex latestLock;
    std::optional<ControlMessage> latest; // guarded by latestLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnitTouchListener)
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/*  The unit's MIDI port, whatever carries it: a virtual port (the default), a
    client of the ALSA sequencer, or a USB MIDI device plugged into the
    machine. SimulatedUnit sees only this: it publishes a port under a name,
    hears the messages that arrive on it, sends on it, and lets it go away
    (deleting the port), as a unit that restarts under another name.
*/
class UnitPort
{
public:
    /** Called on the port's own thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** One whole message; its time stamp is the arrival time in seconds of
            juce::Time::getMillisecondCounterHiRes() / 1000.
        */
        virtual void messageReceived (const juce::MidiMessage& message) = 0;

        /** The number of programs that hear what the port sends changed,
            where the transport knows it.
        */
        virtual void connectionsChanged (int /*numConnections*/) {}
    };

    /** Deleting the port makes it go away: nothing more arrives on the
        listener once the destructor returns. Not from the port's own thread.
    */
    virtual ~UnitPort() = default;

    /** Sends one message to whoever hears the port. Any thread. */
    virtual void send (const juce::MidiMessage& message) = 0;

    /** Where the port can be found, for the "ready" line: a socket file, a
        sequencer address, a USB device.
    */
    virtual juce::String describeLocation() const = 0;
};

/** A way to publish the unit's ports: one per run of mira-sim, living longer
    than every port it made.
*/
class UnitPortTransport
{
public:
    virtual ~UnitPortTransport() = default;

    /** Publishes a port under that name; null, with the reason in error, when
        it could not be done. Main thread; at most one port at a time.
    */
    virtual std::unique_ptr<UnitPort>
    publish (const juce::String& name, UnitPort::Listener& listener, juce::String& error) = 0;
};

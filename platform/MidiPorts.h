#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/*  The MIDI port layer. Every use of MIDI in Ordo goes through it: the
    mapping transfer, the device dialog and the firmware upgrader.

    A MidiPortSystem lists input and output port names and opens ports by
    their position in those lists (or by name). The system in use combines
    the operating system's ports (through JUCE's MIDI device layer) with the
    virtual ports that simulated devices publish (see VirtualMidiPorts.h),
    listed after the OS ports. Tests replace the whole system with their own.

    Listing and opening are called on the message thread (or a tool's main
    thread). An output port is used by one thread at a time. An input port
    delivers its messages on a thread of the layer.
*/
namespace ordo
{
/** An open MIDI output. Closed when deleted. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    virtual juce::String getName() const = 0;

    /** Sends one message at once. Returns false when the port knows that the
        device has gone (it closed its end or was unplugged, or has taken
        nothing for sendTimeoutMs); nothing more reaches the device then.
        Ports that cannot tell always return true.
    */
    virtual bool sendMessageNow (const juce::MidiMessage& message) = 0;

    /** Sends every message of the buffer at once, in order; false as above. */
    virtual bool sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) = 0;

    /** False once a send found that the device has gone. */
    virtual bool isConnected() const = 0;

    /** How long a send may wait for a device that does not read. */
    static constexpr int sendTimeoutMs = 2000;
};

class MidiInputPort;

/** Receives what an input port delivers. Called on the port's own thread,
    never on the message thread.
*/
class MidiInputPortCallback
{
public:
    virtual ~MidiInputPortCallback() = default;

    /** One whole message; its time stamp is the arrival time in seconds of
        juce::Time::getMillisecondCounterHiRes() / 1000.
    */
    virtual void handleIncomingMidiMessage (MidiInputPort& source, const juce::MidiMessage& message) = 0;

    /** The device closed its end; no more messages will come. */
    virtual void inputPortClosed (MidiInputPort&) {}
};

/** An open MIDI input. Delivers messages between start() and stop() (or its
    deletion, which stops it and waits until no callback is running).
*/
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    virtual juce::String getName() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/** A set of MIDI ports. */
class MidiPortSystem
{
public:
    virtual ~MidiPortSystem() = default;

    virtual juce::StringArray getOutputNames() = 0;
    virtual juce::StringArray getInputNames() = 0;

    /** Opens the output at this position of getOutputNames(); null when there
        is none there or it cannot be opened.
    */
    virtual std::unique_ptr<MidiOutputPort> openOutput (int index) = 0;

    /** Opens the input at this position of getInputNames(); null when there is
        none there or it cannot be opened. The callback must outlive the port.
    */
    virtual std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) = 0;

    /** The first output of exactly this name (case-sensitive), opened; null
        when there is none or it cannot be opened.
    */
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& name);

    /** The first input of exactly this name, opened; null as above. */
    std::unique_ptr<MidiInputPort> openInput (const juce::String& name, MidiInputPortCallback& callback);
};

/** The port system in use: the OS ports followed by the virtual ports,
    unless a test has put its own in place.
*/
MidiPortSystem& midiPorts();

/** Puts a port system in place of the one in use for as long as it lives
    (tests use this to talk to fake devices). Message thread only.
*/
class ScopedMidiPortSystem
{
public:
    explicit ScopedMidiPortSystem (MidiPortSystem& replacement);
    ~ScopedMidiPortSystem();

    ScopedMidiPortSystem (const ScopedMidiPortSystem&) = delete;
    ScopedMidiPortSystem& operator= (const ScopedMidiPortSystem&) = delete;

private:
    MidiPortSystem* previous;
};
} // namespace ordo

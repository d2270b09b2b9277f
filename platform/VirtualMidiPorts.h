#pragma once

#include "MidiPorts.h"

/*  Virtual MIDI ports: how a simulated device (mira-sim, or a test's fake
    device) offers a port that Ordo lists and opens like a hardware port.

    A device publishes a port by listening on a Unix-domain stream socket in
    the virtual-ports folder; the socket file's name is the port's name. Each
    port is both an input and an output. The bytes on a connection are plain
    MIDI both ways. docs/virtual-midi-ports.md describes the protocol for
    people writing devices in other languages.

    Available where Unix-domain sockets are (ORDO_HAS_VIRTUAL_MIDI_PORTS).
*/
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#define ORDO_HAS_VIRTUAL_MIDI_PORTS 1
#else
#define ORDO_HAS_VIRTUAL_MIDI_PORTS 0
#endif

namespace ordo
{
#if ORDO_HAS_VIRTUAL_MIDI_PORTS

/** The virtual-ports folder: $XDG_RUNTIME_DIR/ordo-midi, or
    /tmp/ordo-midi-<uid> when XDG_RUNTIME_DIR is not set, under the rule of
    getRuntimeFolder(). With create, a missing folder is made (mode 0700).
    Returns an invalid File when the folder is missing, a symbolic link, not
    owned by this user, or open to group or others: nobody else may place
    ports where ours are found.
*/
juce::File getVirtualPortFolder (bool create);

/** The virtual ports' side of the port layer: lists the sockets of the
    folder that a device holds, sorted by name, as both inputs and outputs.
    A socket file left behind by a device that died is not listed, and is
    removed when it is ours. Listing connects to no device.
*/
class VirtualMidiPortSystem final : public MidiPortSystem
{
public:
    juce::StringArray getOutputNames() override;
    juce::StringArray getInputNames() override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;
    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override;

    using MidiPortSystem::openInput;
    using MidiPortSystem::openOutput;
};

/** The device's side: publishes one virtual port and talks to every program
    that opens it. What any connection sends reaches the listener; send()
    goes to every open connection.

    The listener is called on the device's own thread. Deleting the device
    stops that thread, closes every connection and removes the port.
*/
class VirtualMidiDevice
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** One whole message; its time stamp is the arrival time in seconds of
            juce::Time::getMillisecondCounterHiRes() / 1000.
        */
        virtual void messageReceived (const juce::MidiMessage& message) = 0;

        /** A program opened or closed the port. */
        virtual void connectionsChanged (int /*numConnections*/) {}
    };

    /** Publishes a port of that name; null, with the reason in error, when the
        folder is unusable, the name is not a valid port name, or a live device
        already uses it. A socket file left behind by a device that died is
        replaced.
    */
    static std::unique_ptr<VirtualMidiDevice>
    publish (const juce::String& portName, Listener& listener, juce::String& error);

    ~VirtualMidiDevice();

    juce::String getPortName() const;
    juce::File getSocketFile() const;

    /** Sends a message to every open connection. Any thread. */
    void send (const juce::MidiMessage& message);

    int getNumConnections() const;

    /** Closes every open connection, as a device does when it restarts. The
        port stays published.
    */
    void dropConnections();

    class Impl;

private:
    explicit VirtualMidiDevice (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;
};

#endif
} // namespace ordo

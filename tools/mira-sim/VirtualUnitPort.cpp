#include "VirtualUnitPort.h"

#if ORDO_HAS_VIRTUAL_MIDI_PORTS

namespace
{
/** The device's listener calls go straight on to the unit's: the device's
    thread is the port's thread.
*/
class VirtualUnitPort final : public UnitPort, private ordo::VirtualMidiDevice::Listener
{
public:
    explicit VirtualUnitPort (UnitPort::Listener& unitListener)
        : listener (unitListener)
    {
    }

    bool open (const juce::String& name, juce::String& error)
    {
        device = ordo::VirtualMidiDevice::publish (name, *this, error);
        return device != nullptr;
    }

    void send (const juce::MidiMessage& message) override { device->send (message); }

    juce::String describeLocation() const override { return device->getSocketFile().getFullPathName(); }

private:
    void messageReceived (const juce::MidiMessage& message) override { listener.messageReceived (message); }
    void connectionsChanged (int numConnections) override { listener.connectionsChanged (numConnections); }

    UnitPort::Listener& listener;

    // Last, so that it goes first: its thread stops before the listener goes.
    std::unique_ptr<ordo::VirtualMidiDevice> device;
};
} // namespace

std::unique_ptr<UnitPort>
VirtualUnitPortTransport::publish (const juce::String& name, UnitPort::Listener& listener, juce::String& error)
{
    auto port = std::make_unique<VirtualUnitPort> (listener);

    if (! port->open (name, error))
        return nullptr;

    return port;
}

#endif

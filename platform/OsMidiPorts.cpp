#include "OsMidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace ordo
{
namespace
{
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& device : devices)
        names.add (device.name);
    return names;
}

class OsMidiOutputPort final : public MidiOutputPort
{
public:
    explicit OsMidiOutputPort (std::unique_ptr<juce::MidiOutput> openDevice)
        : device (std::move (openDevice))
    {
    }

    juce::String getName() const override { return device->getName(); }

    bool sendMessageNow (const juce::MidiMessage& message) override
    {
        device->sendMessageNow (message);
        return true;
    }

    bool sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override
    {
        device->sendBlockOfMessagesNow (buffer);
        return true;
    }

    bool isConnected() const override { return true; }

private:
    std::unique_ptr<juce::MidiOutput> device;
};

class OsMidiInputPort final : public MidiInputPort, private juce::MidiInputCallback
{
public:
    OsMidiInputPort (const juce::String& identifier, MidiInputPortCallback& portCallback)
        : callback (portCallback)
    {
        device = juce::MidiInput::openDevice (identifier, this);
    }

    ~OsMidiInputPort() override
    {
        if (device != nullptr)
            device->stop();
    }

    bool isOpen() const { return device != nullptr; }

    juce::String getName() const override { return device->getName(); }
    void start() override { device->start(); }
    void stop() override { device->stop(); }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        callback.handleIncomingMidiMessage (*this, message);
    }

    MidiInputPortCallback& callback;
    std::unique_ptr<juce::MidiInput> device;
};
} // namespace

bool OsMidiPortSystem::isAvailable()
{
#if JUCE_LINUX || JUCE_BSD
    return juce::File ("/dev/snd/seq").exists();
#else
    return true;
#endif
}

juce::StringArray OsMidiPortSystem::getOutputNames()
{
    return isAvailable() ? namesOf (juce::MidiOutput::getAvailableDevices()) : juce::StringArray();
}

juce::StringArray OsMidiPortSystem::getInputNames()
{
    return isAvailable() ? namesOf (juce::MidiInput::getAvailableDevices()) : juce::StringArray();
}

std::unique_ptr<MidiOutputPort> OsMidiPortSystem::openOutput (int index)
{
    if (! isAvailable())
        return nullptr;

    const auto devices = juce::MidiOutput::getAvailableDevices();

    if (! juce::isPositiveAndBelow (index, devices.size()))
        return nullptr;

    if (auto device = juce::MidiOutput::openDevice (devices[index].identifier))
        return std::make_unique<OsMidiOutputPort> (std::move (device));

    return nullptr;
}

std::unique_ptr<MidiInputPort> OsMidiPortSystem::openInput (int index, MidiInputPortCallback& callback)
{
    if (! isAvailable())
        return nullptr;

    const auto devices = juce::MidiInput::getAvailableDevices();

    if (! juce::isPositiveAndBelow (index, devices.size()))
        return nullptr;

    auto port = std::make_unique<OsMidiInputPort> (devices[index].identifier, callback);
    return port->isOpen() ? std::move (port) : nullptr;
}
} // namespace ordo

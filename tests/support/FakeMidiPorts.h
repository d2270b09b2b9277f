#pragma once

#include "platform/MidiPorts.h"
#include "platform/PreciseWait.h"

#include <map>
#include <vector>

/*  A port system of fake devices for tests: each output records every
    message it is given, with the time and the way it was sent. One thread
    at a time.
*/
namespace ordo::testing
{
struct SentMessage
{
    std::vector<juce::uint8> bytes;
    double time = 0.0;    // PreciseWait::now() when the send began
    bool inBlock = false; // through sendBlockOfMessagesNow
    int blockSize = 0;    // events in that block
};

class FakeMidiPortSystem final : public MidiPortSystem
{
public:
    /** A port that is listed; openable false makes opening it fail. After
        failAfter messages, sends report that the device has gone.
    */
    void addPort (const juce::String& name, bool openable = true, int failAfter = -1)
    {
        ports.push_back ({ name, openable, failAfter });
    }

    juce::StringArray getOutputNames() override
    {
        juce::StringArray names;
        for (const auto& port : ports)
            names.add (port.name);
        return names;
    }

    juce::StringArray getInputNames() override { return getOutputNames(); }

    std::unique_ptr<MidiOutputPort> openOutput (int index) override
    {
        ++openAttempts;

        if (! juce::isPositiveAndBelow (index, (int) ports.size()) || ! ports[(size_t) index].openable)
            return nullptr;

        ++openPorts;
        return std::make_unique<Output> (*this, ports[(size_t) index]);
    }

    std::unique_ptr<MidiInputPort> openInput (int, MidiInputPortCallback&) override { return nullptr; }

    using MidiPortSystem::openInput;
    using MidiPortSystem::openOutput;

    std::vector<SentMessage> sent;
    int openAttempts = 0;
    int openPorts = 0; // ports open now

private:
    struct Port
    {
        juce::String name;
        bool openable;
        int failAfter;
    };

    class Output final : public MidiOutputPort
    {
    public:
        Output (FakeMidiPortSystem& portSystem, Port portInfo)
            : system (portSystem)
            , port (std::move (portInfo))
        {
        }
        ~Output() override { --system.openPorts; }

        juce::String getName() const override { return port.name; }

        bool sendMessageNow (const juce::MidiMessage& message) override { return record (message, false, 0); }

        bool sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override
        {
            for (const auto event : buffer)
                if (! record (event.getMessage(), true, buffer.getNumEvents()))
                    return false;
            return true;
        }

        bool isConnected() const override { return connected; }

    private:
        bool record (const juce::MidiMessage& message, bool inBlock, int blockSize)
        {
            if (port.failAfter >= 0 && (int) system.sent.size() >= port.failAfter)
                connected = false;

            if (! connected)
                return false;

            const auto* data = message.getRawData();
            system.sent.push_back ({ std::vector<juce::uint8> (data, data + message.getRawDataSize()),
                                     PreciseWait::now(), inBlock, blockSize });
            return true;
        }

        FakeMidiPortSystem& system;
        Port port;
        bool connected = true;
    };

    std::vector<Port> ports;
};
} // namespace ordo::testing

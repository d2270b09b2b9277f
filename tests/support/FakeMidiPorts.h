#pragma once

#include "platform/MidiPorts.h"
#include "platform/PreciseWait.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

/*  A port system of fake devices for tests: each output records every
    message it is given, with the time and the way it was sent. One thread
    at a time, except deliver() and closeInputs(), which play the port
    threads of the inputs.
*/
namespace ordo::testing
{
struct SentMessage
{
    std::vector<juce::uint8> bytes;
    double time = 0.0;    // PreciseWait::now() when the send began
    bool inBlock = false; // through sendBlockOfMessagesNow
    int blockSize = 0;    // events in that block
    juce::String port;    // the output's name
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

    /** The device of that name goes (unplugged, or restarted): its port is
        no longer listed.
    */
    void removePort (const juce::String& name)
    {
        ports.erase (std::remove_if (ports.begin(), ports.end(), [&] (const Port& port) { return port.name == name; }),
                     ports.end());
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

    /** Inputs open only when a test asks for them (opensInputs true): a
        listed, openable port then opens as an input as well.
    */
    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override
    {
        ++inputOpenAttempts;

        if (! opensInputs || ! juce::isPositiveAndBelow (index, (int) ports.size()) || ! ports[(size_t) index].openable)
            return nullptr;

        return std::make_unique<Input> (*this, ports[(size_t) index].name, callback);
    }

    /** Hands the message to every started input of this name, on the calling
        thread, as a port thread does; how many got it.
    */
    int deliver (const juce::String& name, const juce::MidiMessage& message)
    {
        const std::scoped_lock lock (inputsLock);
        int count = 0;

        for (auto* input : inputs)
        {
            if (input->getName() == name && input->started)
            {
                input->callback.handleIncomingMidiMessage (*input, message);
                ++count;
            }
        }

        return count;
    }

    /** Tells every input of this name that its device has gone. */
    void closeInputs (const juce::String& name)
    {
        const std::scoped_lock lock (inputsLock);

        for (auto* input : inputs)
        {
            if (input->getName() == name)
            {
                input->started = false;
                input->callback.inputPortClosed (*input);
            }
        }
    }

    /** The names of the inputs open now, in the order they were opened. */
    juce::StringArray openInputNames()
    {
        const std::scoped_lock lock (inputsLock);
        juce::StringArray names;

        for (auto* input : inputs)
            names.add (input->getName());

        return names;
    }

    using MidiPortSystem::openInput;
    using MidiPortSystem::openOutput;

    std::vector<SentMessage> sent;
    int openAttempts = 0;
    int openPorts = 0; // ports open now
    bool opensInputs = false;
    int inputOpenAttempts = 0;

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
                                     PreciseWait::now(), inBlock, blockSize, port.name });
            return true;
        }

        FakeMidiPortSystem& system;
        Port port;
        bool connected = true;
    };

    /** Delivers only between start() and stop(); deleting it waits for a
        delivery in progress, as a real port does.
    */
    class Input final : public MidiInputPort
    {
    public:
        Input (FakeMidiPortSystem& portSystem, juce::String portName, MidiInputPortCallback& portCallback)
            : callback (portCallback)
            , system (portSystem)
            , name (std::move (portName))
        {
            const std::scoped_lock lock (system.inputsLock);
            system.inputs.push_back (this);
        }

        ~Input() override
        {
            const std::scoped_lock lock (system.inputsLock);
            system.inputs.erase (std::find (system.inputs.begin(), system.inputs.end(), this));
        }

        juce::String getName() const override { return name; }

        void start() override
        {
            const std::scoped_lock lock (system.inputsLock);
            started = true;
        }

        void stop() override
        {
            const std::scoped_lock lock (system.inputsLock);
            started = false;
        }

        MidiInputPortCallback& callback;
        bool started = false; // guarded by the system's inputsLock

    private:
        FakeMidiPortSystem& system;
        juce::String name;
    };

    std::vector<Port> ports;
    std::mutex inputsLock;
    std::vector<Input*> inputs; // open now, guarded by inputsLock
};
} // namespace ordo::testing

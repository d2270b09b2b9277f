#include "platform/MidiPorts.h"
#include "support/SimulatorProcess.h"
#include "tools/mira-sim/VirtualUnitPort.h"

#include <gtest/gtest.h>

#include <mutex>

/*  What carries mira-sim's port: the unit sees one seam (UnitPort) whether
    its port is a virtual port, a client of the ALSA sequencer or a USB MIDI
    device. Here the seam over the virtual port, and how mira-sim refuses the
    other two where the machine cannot have them (these machines have no
    sound drivers: tests/alsa runs them for real).
*/
namespace
{
/** Collects what a port hears, as hex text, and its connection counts. */
class Collector final : public UnitPort::Listener, public ordo::MidiInputPortCallback
{
public:
    void messageReceived (const juce::MidiMessage& message) override { add (message); }
    void connectionsChanged (int numConnections) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        connections = numConnections;
    }
    void handleIncomingMidiMessage (ordo::MidiInputPort&, const juce::MidiMessage& message) override { add (message); }

    bool waitFor (int count)
    {
        return ordo::testing::ToolProcess::waitFor (
            [&]
            {
                const std::lock_guard<std::mutex> guard (lock);
                return received.size() >= count;
            });
    }

    juce::String text()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return received.joinIntoString (", ");
    }

    int getConnections()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return connections;
    }

private:
    void add (const juce::MidiMessage& message)
    {
        const std::lock_guard<std::mutex> guard (lock);
        received.add (juce::String::toHexString (message.getRawData(), message.getRawDataSize(), 1).toUpperCase());
    }

    std::mutex lock;
    juce::StringArray received;
    int connections = 0;
};

class MiraSimUnitPort : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ordo-unit-port", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ports = std::make_unique<ordo::testing::ScopedPortFolder> (folder.getChildFile ("run"));
        ASSERT_TRUE (ports->isReady());
    }

    void TearDown() override
    {
        ports = nullptr;
        folder.deleteRecursively();
    }

    juce::File folder;
    std::unique_ptr<ordo::testing::ScopedPortFolder> ports;
};
} // namespace

TEST_F (MiraSimUnitPort, TheVirtualPortCarriesMessagesBothWaysAndGoesAwayWithTheUnitPort)
{
    VirtualUnitPortTransport transport;
    Collector unit;
    juce::String error;
    auto port = transport.publish ("Mira Pro", unit, error);
    ASSERT_NE (port, nullptr) << error;
    EXPECT_EQ (port->describeLocation(),
               ordo::getVirtualPortFolder (false).getChildFile ("Mira Pro").getFullPathName());
    EXPECT_TRUE (ordo::midiPorts().getOutputNames().contains ("Mira Pro"));

    Collector host;
    auto hostInput = ordo::midiPorts().openInput ("Mira Pro", host);
    ASSERT_NE (hostInput, nullptr);
    hostInput->start();
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([&] { return unit.getConnections() == 1; }));

    // The unit hears whole messages, a System Exclusive one included.
    auto hostOutput = ordo::midiPorts().openOutput ("Mira Pro");
    ASSERT_NE (hostOutput, nullptr);
    const juce::uint8 request[] = { 0xF0, 0x1D, 0x03, 0x00, 0x4F, 0x00, 0x7F, 0x7F, 0xF7 };
    hostOutput->sendMessageNow (juce::MidiMessage (request, (int) sizeof (request)));
    hostOutput->sendMessageNow (juce::MidiMessage::noteOn (16, 0x55, (juce::uint8) 0x7F));
    ASSERT_TRUE (unit.waitFor (2));
    EXPECT_EQ (unit.text(), "F0 1D 03 00 4F 00 7F 7F F7, 9F 55 7F");

    // What the unit sends reaches the program that opened the port.
    port->send (juce::MidiMessage::controllerEvent (1, 7, 127));
    ASSERT_TRUE (host.waitFor (1));
    EXPECT_EQ (host.text(), "B0 07 7F");

    // Going away is deleting the port: it is no longer listed.
    port = nullptr;
    EXPECT_FALSE (ordo::midiPorts().getOutputNames().contains ("Mira Pro"));
}

TEST_F (MiraSimUnitPort, TheTransportsRefuseWhatCannotBe)
{
    struct Case
    {
        juce::StringArray arguments;
        int exitStatus;
        juce::String error;
        const char* needsMissing; // the case holds only where this is missing
    };

    const Case cases[] = {
        { { "--alsa", "--usb" }, 2, "options '--alsa' and '--usb' exclude each other", nullptr },
        { { "--alsa", "--alsa" }, 2, "option '--alsa' given twice", nullptr },
        { { "--slow-reader", "5" }, 2, "option '--slow-reader' needs '--alsa'", nullptr },
        { { "--usb", "--port-name", "Mira Pro Port 1" }, 2, "option '--port-name' needs '--alsa'", nullptr },
        { { "--alsa", "--slow-reader", "0" }, 2, "'0' is no interval for --slow-reader (1 to 3600000 ms)", nullptr },
        { { "--alsa" }, 1, "the ALSA sequencer cannot be opened", "/dev/snd/seq" },
        { { "--usb" }, 1, "mount configfs there", "/sys/kernel/config/usb_gadget" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));

        if (c.needsMissing != nullptr && juce::File (c.needsMissing).exists())
            continue;

        ordo::testing::ToolProcess simulator (ORDO_SIM_PATH, c.arguments, folder);
        EXPECT_EQ (simulator.waitForExit (20000), c.exitStatus);
        EXPECT_TRUE (simulator.getErrors().contains (c.error)) << simulator.getErrors();
    }
}

#include "model/MappingDocument.h"
#include "model/MappingFile.h"
#include "platform/MidiPorts.h"
#include "support/SimulatorProcess.h"
#include "upgrader/LoaderProtocol.h"

#include <gtest/gtest.h>

#include <mutex>

/*  A hand on mira-sim's controls: commands on its standard input, and the
    bytes that arrive at the input the host opened on the unit's port.
*/
namespace
{
/** What the host reads from the unit's port: each message as hex bytes. */
class HostInput final : public ordo::MidiInputPortCallback
{
public:
    void handleIncomingMidiMessage (ordo::MidiInputPort&, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        received.add (juce::String::toHexString (message.getRawData(), message.getRawDataSize(), 1).toUpperCase());
    }

    /** Waits for count messages and takes them, joined by ", ". */
    juce::String take (int count)
    {
        ordo::testing::ToolProcess::waitFor (
            [&]
            {
                const std::lock_guard<std::mutex> guard (lock);
                return received.size() >= count;
            });

        const std::lock_guard<std::mutex> guard (lock);
        const auto taken = received.joinIntoString (", ");
        received.clear();
        return taken;
    }

private:
    std::mutex lock;
    juce::StringArray received;
};

class MiraSimHand : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ordo-sim-hand", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());

        ports = std::make_unique<ordo::testing::ScopedPortFolder> (folder.getChildFile ("run"));
        ASSERT_TRUE (ports->isReady());

        ordo::testing::ToolSetting setting;
        setting.inputDescriptor = hand.readEnd();
        simulator =
            std::make_unique<ordo::testing::ToolProcess> (ORDO_SIM_PATH, juce::StringArray(), folder, "sim", setting);
        ASSERT_TRUE (waitForOutput ("ready at ")) << simulator->getErrors();

        host = ordo::midiPorts().openInput ("Mira Pro", input);
        ASSERT_NE (host, nullptr);
        host->start();

        // From here on, what the unit sends reaches the host's input.
        ASSERT_TRUE (waitForOutput ("mira-sim: port \"Mira Pro\": 1 connection\n"));
    }

    void TearDown() override
    {
        host = nullptr;
        simulator = nullptr;
        ports = nullptr;
        folder.deleteRecursively();
    }

    bool waitForOutput (const juce::String& text)
    {
        return ordo::testing::ToolProcess::waitFor ([&] { return simulator->getOutput().contains (text); });
    }

    juce::StringArray errorLines() { return juce::StringArray::fromLines (simulator->getErrors().trimEnd()); }

    /** Gives the hand the lines; waits for the count of messages they send. */
    juce::String use (const juce::String& lines, int count)
    {
        EXPECT_TRUE (hand.write (lines));
        return input.take (count);
    }

    juce::File folder;
    std::unique_ptr<ordo::testing::ScopedPortFolder> ports;
    ordo::testing::InputPipe hand;
    std::unique_ptr<ordo::testing::ToolProcess> simulator;
    HostInput input;
    std::unique_ptr<ordo::MidiInputPort> host;
};
} // namespace

TEST_F (MiraSimHand, ControlsSendWhatTheMappingTheUnitHoldsSays)
{
    // Out of the box the unit is in Mackie mode: button 59 is note 60, knob
    // 91 controller 16, fader 100 the bend of channel 1.
    EXPECT_EQ (use ("press 59\n", 2), "90 3C 7F, 90 3C 00");
    EXPECT_EQ (use ("move 91 65\npress 91\n", 3), "B0 10 41, B0 10 7F, B0 10 00");
    EXPECT_EQ (use ("move 100 8192\n  move 100 1 \r\npress 100\n", 4), "E0 00 40, E0 01 00, E0 7F 7F, E0 00 00");
    EXPECT_EQ (use ("move 59 90\n", 1), "90 3C 5A");
    EXPECT_TRUE (simulator->getOutput().contains ("\nsent: control 59: 90 3C 7F\nsent: control 59: 90 3C 00\n"))
        << simulator->getOutput();

    // Each wrong line gets a line of its own, and the hand goes on.
    EXPECT_EQ (use ("press 109\npress 0\nmove 91 128\nmove 100 16384\npress\nmove 91\npush 1\n\npress 98\n", 2),
               "B0 17 7F, B0 17 00");
    const auto errors = errorLines();
    ASSERT_EQ (errors.size(), 7) << errors.joinIntoString ("\n");
    for (const auto& line : errors)
        EXPECT_TRUE (line.startsWith ("mira-sim: ")) << line;
    EXPECT_TRUE (errors[0].startsWith ("mira-sim: press 109: ")) << errors[0];
    EXPECT_TRUE (errors[2].contains ("from 0 to 127")) << errors[2];
    EXPECT_TRUE (errors[3].contains ("from 0 to 16383")) << errors[3];

    // A transfer changes what the controls send: button 59 becomes a
    // controller on channel 16, knob 91 a program change, fader 100 the bend
    // of channel 10.
    auto map = createMapping (modeUserDefined);
    const auto set = [&map] (int id, const char* type, int channel, int number)
    {
        auto control = findControl (map, id);
        control.setProperty (MappingIds::type, type, nullptr);
        control.setProperty (MappingIds::chan, channel, nullptr);
        control.setProperty (MappingIds::value, number, nullptr);
    };
    set (59, "cc", 16, 99);
    set (91, "cc", 2, 5);
    set (92, "pitch", 10, 0);
    set (1, "program", 3, 7);
    const auto file = folder.getChildFile ("changed.ordo");
    ASSERT_TRUE (writeMappingFile (map, file).wasOk());

    juce::ChildProcess ordo;
    ASSERT_TRUE (ordo.start (juce::StringArray { ORDO_CLI_PATH, "send", "--file", file.getFullPathName() }));
    EXPECT_EQ (ordo.readAllProcessOutput(), "Done!\n");
    ASSERT_TRUE (waitForOutput ("transfer: mode user-defined, ")) << simulator->getOutput();

    EXPECT_EQ (use ("press 59\nmove 91 3\n", 3), "BF 63 7F, BF 63 00, B1 05 03");
    EXPECT_EQ (use ("move 92 16383\npress 1\n", 2), "E9 7F 7F, C2 07");

    // A program change carries no value.
    EXPECT_EQ (use ("move 1 5\npress 1\n", 1), "C2 07");
    EXPECT_TRUE (errorLines()[7].startsWith ("mira-sim: move 1 5: control 1 sends program, channel 3, number 7"))
        << errorLines()[7];
}

TEST_F (MiraSimHand, SendsNothingInUpgradeModeAndOutlivesItsInput)
{
    const auto request = ordo::midiPorts().openOutput ("Mira Pro");
    ASSERT_NE (request, nullptr);
    ASSERT_TRUE (request->sendMessageNow (varo::makeUpgradeModeRequest (79, 9)));
    ASSERT_TRUE (waitForOutput ("mira-sim: upgrade mode requested\n"));

    EXPECT_TRUE (hand.write ("press 1\n"));
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([this] { return ! simulator->getErrors().isEmpty(); }));
    EXPECT_EQ (simulator->getErrors(),
               "mira-sim: press 1: the unit is in firmware upgrade mode: its controls send nothing until it is back\n");

    // The end of its input is no reason to stop: the loader still comes up.
    hand.close();
    ASSERT_TRUE (waitForOutput ("mira-sim: port \"Varo firmware upgrade\" ready at ")) << simulator->getOutput();
    EXPECT_TRUE (simulator->isRunning());
    EXPECT_EQ (simulator->stop(), 0);
}

TEST_F (MiraSimHand, AFloodSendsThePressesOfEveryControlInTurn)
{
    // Mackie mode: button 1 is note 0, button 2 note 1 ...; each press a
    // Note On of 127 then of 0. Five messages: two presses and a half.
    EXPECT_EQ (use ("flood 5\n", 5), "90 00 7F, 90 00 00, 90 01 7F, 90 01 00, 90 02 7F");
    ASSERT_TRUE (waitForOutput ("sent: flood of 5 messages\n")) << simulator->getOutput();
    EXPECT_FALSE (simulator->getOutput().contains ("sent: control")) << "no line for each message";

    // Past the last control (216 messages: every control sends two) it
    // starts again from the first.
    EXPECT_EQ (use ("flood 217\n", 217).fromLastOccurrenceOf (", ", false, false), "90 00 7F");
    ASSERT_TRUE (waitForOutput ("sent: flood of 217 messages\n")) << simulator->getOutput();

    for (const auto* wrong : { "flood\n", "flood 0\n", "flood 100000001\n", "flood 5 5\n", "flood -1\n" })
        EXPECT_TRUE (hand.write (wrong));
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([this] { return errorLines().size() == 5; }))
        << simulator->getErrors();
    for (const auto& line : errorLines())
        EXPECT_TRUE (line.startsWith ("mira-sim: flood")) << line;
}

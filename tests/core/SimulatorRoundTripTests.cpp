/*
 * Sends a mapping to a simulated unit and compares what the unit says it received with what was
 * sent, first through the model in this process, then through the ordo program. The fixture points
 * XDG_RUNTIME_DIR at a folder of its own before it starts the simulator, so simulator, test and
 * ordo meet on the same private ports. The simulator's printed lines tell when it is ready and
 * when a transfer has come in; its dump file carries the mapping itself.
 */
#include "model/MiraProX.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

/*  The editor's transfer against mira-sim, run as its own process on a
    virtual port, as a unit sits at the other end of a cable.
*/
namespace
{
class SimulatorRoundTrip : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ordo-round-trip", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());

        // Ports of this test only.
        previousRuntime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
        // A runtime folder has to belong to its user alone, which a folder made with the default
        // permissions need not do.
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0700), 0);
        // Child processes inherit the environment as it is when they start, so this has to come
        // before startSimulator() and before any run of ordo.
        setenv ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // The simulator goes first, while the folder it was started in still exists.
        simulator = nullptr;
        setenv ("XDG_RUNTIME_DIR", previousRuntime.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    void startSimulator (const juce::StringArray& arguments)
    {
        simulator = std::make_unique<ordo::testing::ToolProcess> (ORDO_SIM_PATH, arguments, folder);
        // Its port can be looked up once it has printed "ready"; a test that went on sooner could
        // find no device.
        ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([this] { return simulator->getOutput().contains ("ready"); }))
            << simulator->getErrors();
    }

    // Error lines are kept beside the transfer lines, so a test that expects exactly one line also
    // fails when the simulator reports an error.
    juce::StringArray transferLines() const
    {
        juce::StringArray lines;
        for (const auto& line : juce::StringArray::fromLines (simulator->getOutput()))
            if (line.startsWith ("transfer") || line.startsWith ("error"))
                lines.add (line);
        return lines;
    }

    /** Changes a control of the user-defined mapping as the editor does: the
        document and the user table together.
    */
    static void edit (MiraProX::Impl& model, int id, int typeCode, int channel, int number)
    {
        // A ValueTree is a handle to a shared node, so setting properties on this local changes
        // the model's document.
        auto control = findControl (model.getCurrentMap(), id);
        control.setProperty (MappingIds::type, midiTypeKeyText (midiTypeOfCode (typeCode)), nullptr);
        control.setProperty (MappingIds::chan, channel, nullptr);
        control.setProperty (MappingIds::value, number, nullptr);
        // The second byte is a MIDI status byte: the type in the upper four bits, the channel
        // counted from 0 in the lower four. Channel 16 adds 15, channel 1 adds 0.
        userMessageTable[(size_t) indexOfControl (id)] = { (std::uint8_t) typeCode,
                                                           (std::uint8_t) (typeCode * 16 + channel - 1),
                                                           (std::uint8_t) number };
    }

    juce::File folder;
    juce::String previousRuntime;
    std::unique_ptr<ordo::testing::ToolProcess> simulator;
};
} // namespace

TEST_F (SimulatorRoundTrip, TheUnitReceivesTheEditedUserMapping)
{
    const auto dump = folder.getChildFile ("received.ordo");
    startSimulator ({ "--product", "79", "--dump", dump.getFullPathName() });

    EXPECT_EQ (findDefaultDevice(), "Mira Pro");

    MiraProX::Impl model;
    // The mode comes before the edits, because edit() changes whichever map getCurrentMap()
    // returns.
    model.setCurrentMode (modeUserDefined);
    edit (model, 3, TypeCode::controlChange, 16, 60);
    edit (model, 4, TypeCode::programChange, 2, 126);
    edit (model, 90, TypeCode::noteOn, 10, 127);
    edit (model, 92, TypeCode::pitchBend, 3, 0);
    edit (model, 99, TypeCode::controlChange, 1, 61);
    edit (model, 101, TypeCode::controlChange, 4, 20);

    model.setDeviceName ("Mira Pro");
    model.setDeviceId (79);
    ASSERT_TRUE (model.sendMapping().wasOk());

    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([this] { return ! transferLines().isEmpty(); }))
        << simulator->getOutput();

    const auto lines = transferLines();
    // The wait above ends at the first line of either kind, so this also rules out an error line
    // next to the transfer.
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].startsWith ("transfer: mode user-defined, unit id 79, span ")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith (", 250 messages")) << lines[0];

    // Every pause is at least 2 ms at the sender, so the whole transfer cannot
    // arrive faster than 248 of them.
    const auto span = lines[0].fromFirstOccurrenceOf ("span ", false, false).getDoubleValue();
    // 248 pauses of 2 ms make 496 ms. getDoubleValue() reads the number at the start and ignores
    // the text after it.
    EXPECT_GE (span, 496.0) << lines[0];

    const auto received = juce::ValueTree::fromXml (dump.loadFileAsString());
    ASSERT_TRUE (received.isValid());
    EXPECT_EQ (received[MappingIds::mode].toString(), "user-defined");

    // The controls that were not edited are compared too, so a change that spills over to a
    // neighbour shows.
    for (int id = 1; id <= numControls; ++id)
    {
        const auto sent = findControl (model.getCurrentMap(), id);
        const auto got = findControl (received, id);

        // Compared as text, since the dump comes from XML, where a channel is "16", while edit()
        // stored the integer 16.
        for (const auto& property : { MappingIds::kind, MappingIds::type, MappingIds::chan, MappingIds::value })
            EXPECT_EQ (got[property].toString(), sent[property].toString())
                << "control " << id << " " << property.toString();
    }

    EXPECT_EQ (simulator->stop(), 0);
    // The runtime folder is this test's own, so the entry of the port would be found here if the
    // simulator had not removed it on stopping.
    EXPECT_FALSE (folder.getChildFile ("ordo-midi/Mira Pro").exists());
}

TEST_F (SimulatorRoundTrip, OrdoSendsToTheUnitItFinds)
{
    startSimulator ({ "--product", "89" });

    juce::ChildProcess ordo;
    ASSERT_TRUE (ordo.start (juce::StringArray { ORDO_CLI_PATH, "ports" }));
    EXPECT_EQ (ordo.readAllProcessOutput(), "in\tMira Ex\t89\nout\tMira Ex\t89\n");

    // No port is named, so ordo has to choose the one it listed above.
    ASSERT_TRUE (ordo.start (juce::StringArray { ORDO_CLI_PATH, "send", "--mode", "logic" }));
    EXPECT_EQ (ordo.readAllProcessOutput(), "Done!\n");
    EXPECT_TRUE (ordo.waitForProcessToFinish (10000));
    EXPECT_EQ (ordo.getExitCode(), 0u);

    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([this] { return ! transferLines().isEmpty(); }));
    EXPECT_TRUE (transferLines()[0].startsWith ("transfer: mode logic, unit id 79, ")) << transferLines()[0];

    // Gone between listing and opening, or never there.
    EXPECT_EQ (simulator->stop(), 0);
    // Both streams are read as one output, so the comparison below also fails on anything printed
    // beside the message.
    ASSERT_TRUE (ordo.start (juce::StringArray { ORDO_CLI_PATH, "send", "--port", "Mira Ex" },
                             juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
    EXPECT_EQ (ordo.readAllProcessOutput(), "ordo: Mira Ex: device does not exist\n");
    EXPECT_TRUE (ordo.waitForProcessToFinish (10000));
    EXPECT_EQ (ordo.getExitCode(), 1u);
}

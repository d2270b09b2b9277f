/*
 * Runs whole firmware upgrades against a simulated unit, first through the upgrade classes in this
 * process, then through the ordo program. The unit first shows a running port; a request makes it
 * restart under an upgrade port, where it takes connect, erase, packets and reset, and after the
 * reset its running port returns. The tests follow it by which port is listed, by what the
 * simulator prints and by the image it dumps. Faults are chosen with simulator options, and the
 * last tests stop ordo half way and check that the device is where ordo says it is.
 */
#include "platform/VirtualMidiPorts.h"
#include "support/SimulatorProcess.h"
#include "upgrader/MidiInputHandler.h"
#include "upgrader/UpgradeProcedure.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/stat.h>

/*  Firmware upgrades against mira-sim, run as a process of its own on a
    virtual port, as a device sits at the other end of a cable.
*/
namespace
{
constexpr const char* upgradePortName = "Varo firmware upgrade";

// Stands in for the user interface: it keeps the status texts in order and the last progress
// reported.
struct RecordingOwner : varo::UpgradeHandlerOwner
{
    void setStatusText (const juce::String& text) override { statuses.add (text); }

    void setUpgradeProgress (int done, int total) override
    {
        // The run fills the last fifth of the scale: 512 of 1027 gives about 0.8997. A value still
        // at 0.0 means that no progress was reported, since done = 0 already gives 0.8.
        progress = 0.8 + 0.2 * (double) done / (double) total;
        lastTotal = total;
    }

    varo::ProductId getCurrentProduct() const override { return varo::ProductId (79); }

    juce::StringArray statuses;
    double progress = 0.0;
    int lastTotal = 0;
};

bool portListed (const juce::String& name)
{
    // The whole name has to match, so a port whose name merely contains this one does not count.
    return ordo::midiPorts().getOutputNames().contains (name);
}

class UpgradeRun : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ordo-upgrade", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        // The runtime folder must be closed to other users, whatever the default permissions are.
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0700), 0);

        previousRuntime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
        // Set before a process is started, because the simulator and ordo inherit it and find each
        // other's ports through it.
        setenv ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // The simulator is dropped before the folder in which it was started is deleted.
        simulator = nullptr;
        setenv ("XDG_RUNTIME_DIR", previousRuntime.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** mira-sim as a MiraPro, with these further options, switched to its
        upgrade mode by the request, as the Erase step does.
    */
    void startInUpgradeMode (const juce::StringArray& options)
    {
        juce::StringArray arguments { "--product", "79", "--upgrade-delay", "100" };
        arguments.addArray (options);
        simulator = std::make_unique<ordo::testing::ToolProcess> (ORDO_SIM_PATH, arguments, folder);

        // The request goes to a port by name, so the running port has to be there first. A failed
        // ASSERT here leaves this method but not the calling test, which goes on to its next line.
        ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }))
            << simulator->getErrors();
        ASSERT_TRUE (varo::sendUpgradeModeRequest ("Mira Pro", 79));
        ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed (upgradePortName); }))
            << simulator->getOutput() << simulator->getErrors();
    }

    juce::File firmwareFile (size_t size)
    {
        juce::MemoryBlock bytes (size);
        // i * 31 alone repeats every 256 bytes, which would make all full packets alike. The
        // shifted part tells them apart: packets 0, 1 and 2 begin with 0, 2 and 4, so a packet
        // repeated or out of place changes the image.
        for (size_t i = 0; i < size; ++i)
            static_cast<juce::uint8*> (bytes.getData())[i] = (juce::uint8) ((i * 31) ^ (i >> 8));

        // The name is the same on every call, so a later call overwrites the earlier image, also
        // for a test that still holds the File.
        const auto file = folder.getChildFile ("mira_pro_ex_v2.bin");
        // EXPECT and not ASSERT, since ASSERT can be used only in functions that return void; the
        // same holds in run().
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    juce::Result run (const juce::File& firmware)
    {
        // A new handler for each run, but the fixture's one owner: its texts pile up over several
        // runs unless the test resets it.
        varo::MidiInputHandler handler (owner);
        handler.loadFirmware (firmware);
        handler.openPorts (upgradePortName);
        EXPECT_TRUE (handler.portsOpen());

        const auto result = handler.runUpgrade();
        handler.closePorts();
        return result;
    }

    /** Whether the simulated unit's dump of what it received (--dump-firmware)
        comes, and begins with the whole image.
    */
    static ::testing::AssertionResult receivedWhole (const juce::File& firmware, const juce::File& dump)
    {
        juce::MemoryBlock sent, received;
        firmware.loadFileAsData (sent);

        // The dump appears some time after the run has ended, so its absence counts as a failure
        // only when the wait is over.
        if (! ordo::testing::ToolProcess::waitFor ([&] { return dump.loadFileAsData (received); }))
            return ::testing::AssertionFailure() << "the unit wrote no image";

        // The dump is filled up to whole packets, so only its first part is compared: 1300 bytes
        // sent come back as 1536. jmin() keeps a shorter dump from being read past its end; the
        // sizes then differ, and so do the blocks.
        if (juce::MemoryBlock (received.getData(), juce::jmin (sent.getSize(), received.getSize())) != sent)
            return ::testing::AssertionFailure() << "the unit received another image";

        return ::testing::AssertionSuccess();
    }

    juce::File folder;
    juce::String previousRuntime;
    std::unique_ptr<ordo::testing::ToolProcess> simulator;
    RecordingOwner owner;
};
} // namespace

TEST_F (UpgradeRun, WritesTheImageAndTheDeviceRestarts)
{
    const auto dump = folder.getChildFile ("received.bin");
    startInUpgradeMode ({ "--dump-firmware", dump.getFullPathName() });

    const auto firmware = firmwareFile (1300); // three packets, the last one short
    const auto result = run (firmware);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage() << "\n" << simulator->getOutput();
    // The whole list is compared, so a missing, repeated or swapped step fails as well.
    EXPECT_EQ (owner.statuses, (juce::StringArray { "Connecting...", "Erasing...", "Installing...", "Resetting..." }));
    EXPECT_DOUBLE_EQ (owner.progress, 1.0);

    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([&] { return dump.existsAsFile(); }));
    juce::MemoryBlock received;
    dump.loadFileAsData (received);
    juce::MemoryBlock sent;
    firmware.loadFileAsData (sent);

    // 1300 bytes are 512 + 512 + 276. The last packet is filled with 236 bytes of 0xFF, and 3 *
    // 512 = 1536.
    ASSERT_EQ (received.getSize(), 1536u);
    EXPECT_EQ (juce::MemoryBlock (received.getData(), 1300), sent);
    // operator[] gives a char, which may be signed; without the cast 0xFF could read as -1 and
    // never match.
    for (size_t i = 1300; i < received.getSize(); ++i)
        EXPECT_EQ (static_cast<juce::uint8> (received[i]), 0xFF) << i;

    // Back in its running mode.
    EXPECT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));
    EXPECT_FALSE (simulator->getOutput().contains ("error:")) << simulator->getOutput();
}

// The simulator leaves out one answer per row. The row checks the text the run ends with and how
// far the progress had come by then.
TEST_F (UpgradeRun, AMissingAnswerEndsTheRunWithItsText)
{
    struct Row
    {
        const char* fault;
        const char* text;
        int done; // the progress reached, in the run's units
    };

    // A 1024-byte image: two packets; total = 1027.
    const Row rows[] = {
        { "connect", "Could not connect to hardware", 0 },
        { "erase", "Could not erase existing firmware", 1 },
        { "packet:1", "Could not write new firmware", 512 },
        { "reset",
          "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes "
          "to take effect",
          1024 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.fault);
        startInUpgradeMode ({ "--no-answer", row.fault });
        // Clears the texts and the progress of the row before, which could otherwise satisfy the
        // checks below.
        owner = {};

        const auto result = run (firmwareFile (1024));

        EXPECT_EQ (result.getErrorMessage(), row.text);
        EXPECT_EQ (owner.lastTotal, 1027);
        EXPECT_DOUBLE_EQ (owner.progress, 0.8 + 0.2 * row.done / 1027.0);

        simulator = nullptr;
        // The next row waits for a port of the same name, and a listing left over from this unit
        // would end that wait too early.
        ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return ! portListed (upgradePortName); }));
    }
}

TEST_F (UpgradeRun, ASlowLoaderWithinTheLimitPasses)
{
    startInUpgradeMode ({ "--answer-delay", "400" });
    const auto result = run (firmwareFile (600));
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
}

TEST_F (UpgradeRun, ADeviceThatGoesAwayEndsTheRun)
{
    // 2048 bytes are four packets, so the device disappears with three still to be sent. The text
    // is the same as for a packet without an answer.
    startInUpgradeMode ({ "--vanish-after-packet", "0" });
    EXPECT_EQ (run (firmwareFile (2048)).getErrorMessage(), "Could not write new firmware");
}

//==============================================================================
namespace
{
/** A device of the test's own, in upgrade mode, that records the bytes it gets. */
struct RecordingLoader : ordo::VirtualMidiDevice::Listener
{
    void messageReceived (const juce::MidiMessage& message) override
    {
        const std::scoped_lock lock (mutex);
        // A negative value marks a message that carries no loader byte; such messages are left out
        // of the record.
        const auto byte = varo::decodeLoaderByte (message);
        if (byte >= 0)
            bytes.push_back ((juce::uint8) byte);
    }

    // Returns a copy made under the lock, so the caller can compare it while messages are still
    // coming in.
    varo::LoaderBlock received()
    {
        const std::scoped_lock lock (mutex);
        return bytes;
    }

    std::mutex mutex;
    varo::LoaderBlock bytes;
};
} // namespace

TEST_F (UpgradeRun, LeavingResetsOnlyTheDeviceTheRequestPutIntoItsLoader)
{
    // Another device sits in its loader before the request; the unit asked
    // restarts into its own, under a name of its own.
    RecordingLoader bystander, unit, ours;
    juce::String error;
    auto other = ordo::VirtualMidiDevice::publish ("Varo firmware upgrade", bystander, error);
    auto running = ordo::VirtualMidiDevice::publish ("Mira Pro", unit, error);
    ASSERT_TRUE (other != nullptr && running != nullptr) << error;

    varo::UpgradeProcedure procedure;
    // No request has been sent yet, so there is no device of its own to reset, although an upgrade
    // port is listed.
    EXPECT_EQ (procedure.resetOwnDevice(), 0);
    ASSERT_TRUE (procedure.sendRequest ("Mira Pro", 79));
    // The bystander's port was there before the request and therefore does not count as new.
    EXPECT_TRUE (procedure.newUpgradeModePorts().isEmpty());
    EXPECT_FALSE (procedure.deviceEnteredUpgradeModeSinceRequest());

    // Taking the running port away and publishing another plays the restart of the unit.
    running = nullptr;
    // The name has text before and after the usual one: an upgrade port is recognised by what its
    // name contains, not by an exact match.
    auto restarted = ordo::VirtualMidiDevice::publish ("USB Varo firmware upgrade 2", ours, error);
    ASSERT_NE (restarted, nullptr) << error;

    EXPECT_EQ (procedure.newUpgradeModePorts(), juce::StringArray { "USB Varo firmware upgrade 2" });
    // With 0 as its first argument the call still returns a port that is already there.
    EXPECT_EQ (procedure.waitForNewUpgradePort (0, nullptr), "USB Varo firmware upgrade 2");
    EXPECT_EQ (procedure.resetOwnDevice(), 1);

    EXPECT_TRUE (ordo::testing::ToolProcess::waitFor ([&] { return ours.received() == varo::makeResetBlock(); }));
    // That nothing arrives cannot be waited for, so stray bytes get a moment to come in before the
    // check.
    juce::Thread::sleep (100);
    EXPECT_TRUE (bystander.received().empty());
}

//==============================================================================
namespace
{
/** Runs ordo through a shell (so that it can be given an answer on its
    input); returns its exit status, with its output in `output`.
*/
int runOrdo (const juce::String& commandLine, juce::String& output)
{
    juce::ChildProcess process;
    // commandLine goes to the shell as it stands, so callers quote their paths and may add a
    // redirection. The error stream is merged into the output.
    const juce::String shell = "\"" + juce::String (ORDO_CLI_PATH) + "\" " + commandLine + " 2>&1";

    if (! process.start (juce::StringArray { "/bin/sh", "-c", shell }))
        return -1;

    // Read to the end before waiting: a process that fills the pipe with nobody reading would not
    // finish.
    output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return (int) process.getExitCode();
}
} // namespace

TEST_F (UpgradeRun, OrdoPrintsTheRequestAndTheBlocks)
{
    juce::String output;

    ASSERT_EQ (runOrdo ("request --product 102", output), 0) << output;
    // 66 is the product number, 102 in hexadecimal. The pair of messages is expected twice.
    EXPECT_EQ (output, "F0 1D 03 00 66 00 7F 7F F7\nF0 1D 03 00 66 55 7F F7\n"
                       "F0 1D 03 00 66 00 7F 7F F7\nF0 1D 03 00 66 55 7F F7\n");

    const auto firmware = firmwareFile (600);
    ASSERT_EQ (runOrdo ("blocks --product 94 --file \"" + firmware.getFullPathName() + "\"", output), 0);

    // Without trimEnd() the last line break would add an empty line to the count.
    const auto lines = juce::StringArray::fromLines (output.trimEnd());
    // One line per byte of a block: 17 for connect, 17 for erase, 530 for each of the two packets
    // that 600 bytes need, and 17 for the reset, 1111 together.
    ASSERT_EQ (lines.size(), 17 + 17 + 2 * 530 + 17);
    // Each message carries one byte as two halves, so 0x3A goes out as 03 0A. Index 16 is the last
    // line of the first block.
    EXPECT_EQ (lines[16], "9F 03 0A");               // the connect block's checksum 0x3A
    EXPECT_EQ (lines[17 + 15], "9F 07 01");          // erase code 0x71 of the MiraPro X
    EXPECT_EQ (lines[34 + 530 + 15], "9F 00 01");    // the second packet's counter
    EXPECT_EQ (lines[lines.size() - 1], "9F 0B 0D"); // the reset block's checksum 0xBD

    // 511 bytes do not fill even one packet and are refused, while the 600 above, one full packet
    // and 88 bytes, are accepted.
    ASSERT_EQ (runOrdo ("blocks --product 94 --file \"" + firmwareFile (511).getFullPathName() + "\"", output), 1);
    EXPECT_TRUE (output.contains ("Wrong file or cannot find this file!")) << output;
}

TEST_F (UpgradeRun, OrdoUpgradesADeviceFromTheCommandLine)
{
    const auto dump = folder.getChildFile ("received.bin");
    // Started directly and not through startInUpgradeMode(): ordo has to send the request itself,
    // so the unit must still be in its running mode.
    simulator = std::make_unique<ordo::testing::ToolProcess> (
        ORDO_SIM_PATH,
        juce::StringArray { "--product", "79", "--upgrade-delay", "100", "--dump-firmware", dump.getFullPathName() },
        folder);
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));

    juce::String output;

    // Refused before anything reaches the device; a "no" sends nothing either.
    EXPECT_EQ (runOrdo ("upgrade --product 79 --yes --file \"" + firmwareFile (63488).getFullPathName() + "\"", output),
               1);
    // 63488 bytes are exactly 124 packets of 512, so it is the size that is refused here and not a
    // broken last packet.
    EXPECT_TRUE (output.contains ("Wrong file or cannot find this file!")) << output;

    const auto firmware = firmwareFile (2000);
    // Without --yes ordo asks first. /dev/null gives it the end of input in place of an answer,
    // and that counts as a no.
    EXPECT_EQ (runOrdo ("upgrade --product 79 --file \"" + firmware.getFullPathName() + "\" < /dev/null", output), 1);
    EXPECT_TRUE (output.contains ("IMPORTANT WARNING")) << output;
    // Checked after both refusals, so it covers the image that was too large as well as the
    // question left unanswered.
    EXPECT_FALSE (simulator->getOutput().contains ("upgrade mode requested"));

    ASSERT_EQ (runOrdo ("upgrade --product 79 --yes --file \"" + firmware.getFullPathName() + "\"", output), 0)
        << output;
    EXPECT_TRUE (output.contains ("Your firmware has been upgraded!")) << output;

    EXPECT_TRUE (receivedWhole (firmware, dump));
}

TEST_F (UpgradeRun, OrdoResetsADeviceLeftInUpgradeMode)
{
    // The first packet gets no answer but the reset does, so ordo can bring the unit back by
    // itself after the failure.
    simulator = std::make_unique<ordo::testing::ToolProcess> (
        ORDO_SIM_PATH, juce::StringArray { "--product", "79", "--upgrade-delay", "100", "--no-answer", "packet:0" },
        folder);
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));

    juce::String output;
    EXPECT_EQ (runOrdo ("upgrade --product 79 --yes --file \"" + firmwareFile (1024).getFullPathName() + "\"", output),
               1);
    EXPECT_TRUE (output.contains ("Could not write new firmware; the device answered the reset and is back in its "
                                  "running mode"))
        << output;

    // The reset took the device back to its running mode.
    EXPECT_TRUE (simulator->getOutput().contains ("loader: reset")) << simulator->getOutput();
    EXPECT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));
}

//==============================================================================
namespace
{
/** ordo upgrade as a process of its own, for the cases that stop it or where
    it must not hang.
*/
std::unique_ptr<ordo::testing::ToolProcess>
startOrdoUpgrade (const juce::File& folder, const juce::File& firmware, const juce::StringArray& more = {})
{
    juce::StringArray arguments { "upgrade", "--product", "79", "--yes", "--file", firmware.getFullPathName() };
    arguments.addArray (more);
    return std::make_unique<ordo::testing::ToolProcess> (ORDO_CLI_PATH, arguments, folder, "ordo");
}

/** The run ends with a failure within this, or it has hung. */
constexpr int hungAfterMs = 60000;
} // namespace

TEST_F (UpgradeRun, AFrozenDeviceEndsTheRunInsteadOfHangingIt)
{
    // The unit stops reading after the first packet: the sender's buffer
    // fills up, and a send that waits for ever would keep the unit in its
    // loader for ever.
    simulator = std::make_unique<ordo::testing::ToolProcess> (
        ORDO_SIM_PATH,
        juce::StringArray { "--product", "79", "--upgrade-delay", "100", "--stop-reading-after-packet", "0" }, folder);
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));

    auto ordo = startOrdoUpgrade (folder, firmwareFile (40 * 512));
    const auto status = ordo->waitForExit (hungAfterMs);

    // -1 stands for a process that has not ended in time, which keeps a hang apart from the status
    // 1 of a failed upgrade.
    ASSERT_NE (status, -1) << "ordo upgrade hung on a device that stopped reading\n" << ordo->getOutput();
    EXPECT_EQ (status, 1);
    EXPECT_TRUE (ordo->getErrors().contains ("Could not write new firmware")) << ordo->getErrors();
    EXPECT_TRUE (simulator->getOutput().contains ("stopped reading after packet 0")) << simulator->getOutput();
}

TEST_F (UpgradeRun, NothingIsSentWhileAnotherDeviceIsInUpgradeMode)
{
    // Another device sits in its loader; the unit asked for is running.
    RecordingLoader bystander;
    juce::String error;
    auto other = ordo::VirtualMidiDevice::publish (upgradePortName, bystander, error);
    ASSERT_NE (other, nullptr) << error;

    simulator = std::make_unique<ordo::testing::ToolProcess> (
        ORDO_SIM_PATH, juce::StringArray { "--product", "79", "--upgrade-delay", "100" }, folder);
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));

    const auto firmware = firmwareFile (1024);
    auto ordo = startOrdoUpgrade (folder, firmware);

    EXPECT_EQ (ordo->waitForExit (hungAfterMs), 1);
    const auto errors = ordo->getErrors();
    EXPECT_TRUE (errors.contains ("already in firmware upgrade mode")) << errors;
    // The message has to offer a command that names the port, so that the user and not ordo
    // decides which device is meant.
    EXPECT_TRUE (errors.contains ("ordo upgrade --product 79 --file \"" + firmware.getFullPathName() +
                                  "\" --port \"Varo firmware upgrade\""))
        << errors;

    // Neither device got anything: not the request, not a block.
    juce::Thread::sleep (200);
    EXPECT_TRUE (bystander.received().empty());
    EXPECT_FALSE (simulator->getOutput().contains ("upgrade mode requested")) << simulator->getOutput();
}

TEST_F (UpgradeRun, AnUpgradePortLeftByAKilledUnitBlocksNothing)
{
    // A unit in its loader holds off every upgrade while it lives.
    startInUpgradeMode ({});
    // Moved out of the fixture so that simulator is free for a second unit. The first process is
    // still running; it is killed further down.
    const auto killed = std::move (simulator);

    const auto dump = folder.getChildFile ("received.bin");
    simulator = std::make_unique<ordo::testing::ToolProcess> (
        ORDO_SIM_PATH,
        juce::StringArray { "--product", "79", "--upgrade-delay", "100", "--dump-firmware", dump.getFullPathName() },
        folder, "unit");
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }))
        << simulator->getErrors();

    const auto firmware = firmwareFile (1300);
    // The unit asked for is in its running mode and would take the upgrade; the other one's port
    // alone makes ordo refuse.
    auto refused = startOrdoUpgrade (folder, firmware);
    EXPECT_EQ (refused->waitForExit (hungAfterMs), 1);
    EXPECT_TRUE (refused->getErrors().contains ("already in firmware upgrade mode")) << refused->getErrors();
    EXPECT_FALSE (simulator->getOutput().contains ("upgrade mode requested")) << simulator->getOutput();

    // Killed, it cannot remove its port: the socket stays, served by nobody.
    killed->sendSignal (SIGKILL);
    // A process ended by a signal is reported as the shell does it, 128 plus the number: 137 for
    // SIGKILL.
    ASSERT_EQ (killed->waitForExit (hungAfterMs), 128 + SIGKILL);
    const auto leftBehind = folder.getChildFile ("ordo-midi").getChildFile (upgradePortName);
    struct stat info;
    // Makes sure that the case is really set up: if the socket had gone with the process, the
    // upgrade below would prove nothing.
    ASSERT_EQ (::lstat (leftBehind.getFullPathName().toRawUTF8(), &info), 0);
    ASSERT_TRUE (S_ISSOCK (info.st_mode));

    // That is no device in upgrade mode: the unit is upgraded.
    juce::String output;
    ASSERT_EQ (runOrdo ("upgrade --product 79 --yes --file \"" + firmware.getFullPathName() + "\"", output), 0)
        << output;
    EXPECT_TRUE (output.contains ("Your firmware has been upgraded!")) << output;

    EXPECT_TRUE (receivedWhole (firmware, dump));

    // Back in its running mode, with no upgrade port left.
    EXPECT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));
    // The second unit's upgrade port has the same name and so the same path. What counts is that
    // lstat() fails in the end; info is not used again.
    EXPECT_TRUE (ordo::testing::ToolProcess::waitFor (
        [&] { return ::lstat (leftBehind.getFullPathName().toRawUTF8(), &info) != 0; }));
}

TEST_F (UpgradeRun, AnInterruptedUpgradeIsFinishedWithThePrintedCommand)
{
    // The unit was left in its loader (the tool that asked was killed).
    const auto dump = folder.getChildFile ("received.bin");
    startInUpgradeMode ({ "--dump-firmware", dump.getFullPathName() });

    // In a folder whose name a shell would expand, were it not quoted for one.
    const auto oddFolder = folder.getChildFile ("a $HOME `false` \"q\" \\b");
    ASSERT_TRUE (oddFolder.createDirectory().wasOk());
    const auto firmware = oddFolder.getChildFile ("mira_pro_ex_v2.bin");
    // firmwareFile() writes into the plain folder, so the image is moved to where a path that is
    // not quoted would break.
    ASSERT_TRUE (firmwareFile (1500).moveFileTo (firmware));

    auto retry = startOrdoUpgrade (folder, firmware);
    ASSERT_EQ (retry->waitForExit (hungAfterMs), 1);
    const auto errors = retry->getErrors();
    // Takes the rest of the line after the word ordo, because runOrdo() puts the path of the
    // program in front itself.
    const auto command =
        errors.fromFirstOccurrenceOf ("run:\n  ordo ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (command.startsWith ("upgrade --product 79 --file ")) << errors;

    // The printed command, as a shell runs it (with --yes for the test).
    juce::String output;
    ASSERT_EQ (runOrdo (command + " --yes", output), 0) << output;
    EXPECT_TRUE (output.contains ("Your firmware has been upgraded!")) << output;

    EXPECT_TRUE (receivedWhole (firmware, dump));
    EXPECT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));
}

// Stops ordo in the middle of its packets with either signal; the unit must not be left in its
// loader.
TEST_F (UpgradeRun, InterruptingOrdoBringsTheDeviceBackToItsRunningMode)
{
    for (const auto signalNumber : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signalNumber);
        // 200 ms for each answer stretch the 16 packets over more than 3 s, which leaves time for
        // the signal to arrive before the last one.
        simulator = std::make_unique<ordo::testing::ToolProcess> (
            ORDO_SIM_PATH, juce::StringArray { "--product", "79", "--upgrade-delay", "100", "--answer-delay", "200" },
            folder);
        ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));

        auto ordo = startOrdoUpgrade (folder, firmwareFile (16 * 512));
        ASSERT_TRUE (
            ordo::testing::ToolProcess::waitFor ([&] { return simulator->getOutput().contains ("loader: packet 1"); }))
            << simulator->getOutput();

        ordo->sendSignal (signalNumber);

        // 130 for SIGINT and 143 for SIGTERM, so a caller can tell a stopped run from a failed
        // one, which ends with 1.
        EXPECT_EQ (ordo->waitForExit (hungAfterMs), 128 + signalNumber);
        EXPECT_TRUE (ordo->getErrors().contains ("ordo: stopped: the upgrade did not finish")) << ordo->getErrors();
        EXPECT_TRUE (simulator->getOutput().contains ("loader: reset")) << simulator->getOutput();
        // The packets are numbered 0 to 15, so this line would mean that the whole image went out
        // in spite of the signal.
        EXPECT_FALSE (simulator->getOutput().contains ("loader: packet 15")) << simulator->getOutput();
        EXPECT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));

        simulator = nullptr;
        // The next round waits for a port of this name and must not find the one of the unit just
        // dropped.
        ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return ! portListed ("Mira Pro"); }));
    }
}

TEST_F (UpgradeRun, AnUpgradePortThatComesLateIsToldToReset)
{
    // The unit restarts into its loader after 11 s, when ordo has stopped
    // waiting: it must not be left there.
    simulator = std::make_unique<ordo::testing::ToolProcess> (
        ORDO_SIM_PATH, juce::StringArray { "--product", "79", "--upgrade-delay", "11000" }, folder);
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));

    auto ordo = startOrdoUpgrade (folder, firmwareFile (1024));

    // The limit of 60 s leaves room for the 11 s of the restart and for the reset after it.
    EXPECT_EQ (ordo->waitForExit (hungAfterMs), 1);
    EXPECT_TRUE (ordo->getErrors().contains ("it showed one later and was told to reset")) << ordo->getErrors();
    EXPECT_TRUE (simulator->getOutput().contains ("loader: reset")) << simulator->getOutput();
    EXPECT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));
}

TEST_F (UpgradeRun, StoppingOrdoMidPacketLeavesTheDeviceWhereOrdoSaysItIs)
{
    // No answer delay: the run spends its time sending packets, so the
    // signal lands inside one. The packet goes out whole, then the reset.
    for (const auto signalNumber : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (signalNumber);
        const auto dump = folder.getChildFile ("received.bin");
        // The second round uses the same path, and a dump left from the first would pass for its
        // result.
        dump.deleteFile();
        simulator = std::make_unique<ordo::testing::ToolProcess> (
            ORDO_SIM_PATH,
            juce::StringArray { "--product", "79", "--upgrade-delay", "100", "--dump-firmware",
                                dump.getFullPathName() },
            folder);
        ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));

        const auto firmware = firmwareFile (12 * 512);
        auto ordo = startOrdoUpgrade (folder, firmware);
        ASSERT_TRUE (
            ordo::testing::ToolProcess::waitFor ([&] { return simulator->getOutput().contains ("loader: packet 1"); }))
            << simulator->getOutput();

        ordo->sendSignal (signalNumber);
        ASSERT_EQ (ordo->waitForExit (hungAfterMs), 128 + signalNumber) << ordo->getErrors();

        // The loader read every block it got.
        EXPECT_FALSE (simulator->getOutput().contains ("error:")) << simulator->getOutput();

        const auto errors = ordo->getErrors();

        // Where the signal lands differs from run to run, so either outcome is accepted. What ordo
        // says must agree with what the simulator shows, though: a reset and the running port
        // here, the upgrade port below.
        if (errors.contains ("back in its running mode"))
        {
            EXPECT_TRUE (simulator->getOutput().contains ("loader: reset")) << simulator->getOutput();
            EXPECT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));
        }
        else
        {
            ASSERT_TRUE (errors.contains ("still in firmware upgrade mode")) << errors;
            // Looked up once, without waiting: a device that is said to be still in its loader
            // must have its port there now.
            ASSERT_TRUE (portListed (upgradePortName));

            const auto command =
                errors.fromFirstOccurrenceOf ("run:\n  ordo ", false, false).upToFirstOccurrenceOf ("\n", false, false);
            // The port has to be part of the command, since ordo refuses to start while an upgrade
            // port it was not given is listed.
            ASSERT_TRUE (command.endsWith ("--port \"Varo firmware upgrade\"")) << errors;

            juce::String output;
            ASSERT_EQ (runOrdo (command + " --yes", output), 0) << output;

            // The upgrade starts again with the same image, so the dump has to hold all of it and
            // not just what was left to send.
            EXPECT_TRUE (receivedWhole (firmware, dump));
            EXPECT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return portListed ("Mira Pro"); }));
        }

        simulator = nullptr;
        ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([] { return ! portListed ("Mira Pro"); }));
    }
}

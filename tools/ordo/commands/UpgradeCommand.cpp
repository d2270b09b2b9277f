/*
 * Takes a firmware image from a file or a server and writes it into a device, reporting in words
 * what state the device is left in. runUpgrade() first settles the options, the image and the
 * port, and refuses whatever does not fit before anything is sent. After the confirmation one
 * UpgradeProcedure sends the request, waits for the loader's port and runs the transfer. A device
 * whose loader port was named with --port skips the request and the wait. finishingCommand() gives
 * the user the command line for that second way whenever a device is found or left in its loader.
 */
#include "UpgradeCommand.h"

#include "FirmwareChoice.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/ShownText.h"
#include "tools/ordo/StopSignals.h"
#include "tools/ordo/TerminalProgressBar.h"

#include "platform/MidiPorts.h"
#include "upgrader/FirmwareCatalogue.h"
#include "upgrader/LoaderProtocol.h"
#include "upgrader/ProductId.h"
#include "upgrader/UpgradeProcedure.h"

#include <istream>
#include <ostream>
#include <string>

namespace ordo::cli
{
namespace
{
// Returns the first output port, in list order, that the predicate accepts, or an empty string
// when there is none. With two identical units connected the earlier one is taken, unless --port
// names the other.
juce::String findPort (const std::function<bool (const juce::String&)>& accepts)
{
    for (const auto& name : ordo::midiPorts().getOutputNames())
        if (accepts (name))
            return name;

    return {};
}

// Ends the command as stopped by the signal that arrived, rather than as a failed job, so that the
// exit code tells the two apart.
[[noreturn]] void upgradeStopped (const juce::String& what)
{
    stoppedBySignal (what, ScopedStopSignals::signalNumber());
}

/** The command that finishes an upgrade on a device already in its loader:
    the same image, straight to that port.
*/
juce::String
finishingCommand (const OptionParser& options, int productId, const juce::File& file, const juce::String& upgradePort)
{
    // Quoted for a shell: inside double quotes, only these four are special.
    const auto quoted = [] (const juce::String& text)
    {
        // A file named a$b.bin comes out as "a\$b.bin", so the shell passes it on unchanged
        // instead of expanding $b.
        juce::String escaped;
        for (const auto c : text)
            escaped << (juce::String ("\"\\$`").containsChar (c) ? "\\" : "") << juce::String::charToString (c);
        return "\"" + escaped + "\"";
    };

    juce::String command = "ordo upgrade --product " + juce::String (productId);

    // A downloaded image is in a temporary file that goes away with this run, so its path would be
    // useless later. The server options are repeated instead, and the image is fetched again.
    if (options.has ("--server"))
    {
        command << " --server";
        if (options.option ("--server").isNotEmpty())
            command << " " << quoted (shownAddress (options.option ("--server")));
        if (options.has ("--entry"))
            command << " --entry " << options.option ("--entry");
    }
    else
    {
        command << " --file " << quoted (shownPath (file));
    }

    // Naming the loader's port is what makes the next run take the finishing path. --yes is not
    // added, so that run asks again.
    return command + " --port " + quoted (shown (upgradePort));
}

int runUpgrade (CommandContext& context)
{
    // The three lists are the options with a value, the plain switch, and --server, whose value
    // may be left out.
    const OptionParser options (context.args, { "--product", "--file", "--port", "--entry" }, { "--yes" },
                                { "--server" });
    const auto confirmed = options.has ("--yes");
    auto& out = context.streams.out;

    if (! options.operands().isEmpty())
        usageError ("'upgrade' takes no file name of its own: use --file");

    // Equal answers mean that both sources were given or neither; exactly one is required.
    if (options.has ("--file") == options.has ("--server"))
        usageError ("'upgrade' takes the image from --file FILE or from --server [URL]");

    if (options.has ("--entry") && ! options.has ("--server"))
        usageError ("'upgrade' takes --entry only with --server: it names an entry of the server's catalogue");

    const auto productId = productOption (options, "upgrade");
    const auto entry = entryOption (options);

    // A downloaded image lives in a temporary file until the upgrade is over.
    const juce::TemporaryFile downloaded (".bin");
    auto file = downloaded.getFile();

    if (options.has ("--server"))
    {
        downloadEntry (entry, productId, serverOption (options), file);
    }
    else
    {
        // The name check applies to a local file only, as a temporary file's name says nothing
        // about its image. For product 94 the name must match *mira_pro_x_*, so mira_pro_xs_1.bin
        // is refused; a product without a rule accepts any name.
        file = fileOption (options, "upgrade");

        if (! varo::firmwareFileMatchesProduct (productId, file.getFileName()))
            jobFailed ("Not the matching firmware! (" + shownPath (file.getFileName()) + " is not an image for a " +
                       varo::productName (productId) + ")");
    }

    // Refused before anything reaches the device.
    plannedRun (productId, file);

    // A device already in its loader: given by --port, the run goes straight
    // to it. Found without being asked for, nothing is sent at all: its
    // loader would take the blocks meant for the device the request goes to.
    const auto givenPort = options.option ("--port");
    const auto finishing = varo::isUpgradeModePort (givenPort);

    if (finishing)
    {
        // The name only has the form of a loader's port so far; the device must also be present
        // now.
        if (! varo::listUpgradeModePorts().contains (givenPort))
            jobFailed ("there is no MIDI port \"" + shown (givenPort) +
                       "\": the device is not in firmware upgrade mode");
    }
    else if (const auto waiting = varo::listUpgradeModePorts(); ! waiting.isEmpty())
    {
        // This refusal holds even when --port names a running device, since the waiting loader may
        // belong to another unit.
        jobFailed ("a device is already in firmware upgrade mode, on the port \"" + shown (waiting[0]) +
                   "\" (an upgrade that was interrupted?); nothing was sent. To finish its upgrade, run:\n  " +
                   finishingCommand (options, productId, file, waiting[0]) +
                   "\nor switch that device off and on again to leave firmware upgrade mode.");
    }

    // Empty on purpose when finishing: there is no running port to send a request to. A port given
    // with --port is taken as it is, without checking that its name stands for the product.
    const auto runningPort = finishing ? juce::String()
                             : options.has ("--port")
                                 ? givenPort
                                 : findPort ([productId] (const juce::String& name)
                                             { return varo::productIdFromPortName (name).getId() == productId; });

    if (! finishing && runningPort.isEmpty())
        jobFailed ("no MIDI port of a " + varo::productName (productId) + " (" + juce::String (productId) +
                   ") was found: connect the device, or name its port with --port");

    if (! confirmed)
    {
        out << "Firmware Upgrader about to start"
            << "\n"
            << varo::upgradeWarningLines().joinIntoString ("\n") << "\n\n"
            << "Upgrade " << varo::productName (productId) << " on \"" << shown (finishing ? givenPort : runningPort)
            << "\" with " << shownPath (file.getFileName()) << "? [y/N] " << std::flush;

        // A question that did not reach the terminal cannot be answered.
        context.checkOutput();

        // Only y, Y and yes go on. An empty line, end of input or "Yes" cancels, so a script
        // without input must pass --yes.
        std::string answer;
        std::getline (context.streams.in, answer);

        if (answer != "y" && answer != "Y" && answer != "yes")
            jobFailed ("cancelled; nothing was sent");
    }

    // Set up after the question, so the stop handling covers only the part that talks to the
    // device. It stays in scope until the outcome has been reported.
    const ScopedStopSignals stopSignals;
    const auto& stopRequested = ScopedStopSignals::stopRequested();
    varo::UpgradeProcedure procedure;
    // Meaningful from the start only when finishing; otherwise the wait below replaces it before
    // the transfer uses it.
    juce::String upgradePort = givenPort;

    if (! finishing)
    {
        if (! procedure.sendRequest (runningPort, productId))
            jobFailed (shown (runningPort) + ": could not open device");

        out << "Waiting for the device to restart in firmware upgrade mode..." << std::endl;
        // Waits up to 10000 ms, the 10 seconds named in the message below, or less when a stop is
        // requested. No loader was waiting before the request, so the port that appears is taken
        // for this device.
        upgradePort = procedure.waitForNewUpgradePort (10000, &stopRequested);

        if (upgradePort.isEmpty())
        {
            // A device that restarts late must not be left in its loader, not
            // even when the user stopped the wait: the request has gone out.
            const auto late = procedure.resetLateDevice (3000);

            // The stop is tested only after the late reset, so the message can say whether the
            // device was told to leave its loader.
            if (stopRequested)
                upgradeStopped (late.isNotEmpty() ? "the device was told to leave firmware upgrade mode"
                                                  : "nothing but the request was sent");

            jobFailed ("the device did not show a \"Varo firmware upgrade\" port within 10 seconds" +
                       juce::String (late.isNotEmpty() ? "; it showed one later and was told to reset" : ""));
        }
    }

    varo::UpgradeOutcome outcome;
    {
        // The inner scope ends the progress bar before the outcome is printed. The handler refers
        // to the view and so is declared after it, and the image is loaded before the run starts.
        TerminalProgressBar view (productId, out);
        varo::MidiInputHandler handler (view);
        handler.loadFirmware (file);
        outcome = procedure.run (handler, upgradePort, &stopRequested);
    }

    // The procedure has sent the reset to this device whenever the run did
    // not end with it, and says whether the device answered.
    const auto& result = outcome.result;
    const auto message = result.getErrorMessage();
    // By now upgradePort is the loader's port on both paths, so the command built here can be
    // pasted as it stands.
    const auto stillInLoader = "the device did not answer the reset: it is still in firmware upgrade mode. To finish "
                               "its upgrade, run:\n  " +
                               finishingCommand (options, productId, file, upgradePort);

    // The two stop texts are compared before the general failure branch, which would otherwise add
    // a second account of the device's state to them.
    if (message == varo::UpgradeText::stoppedAndReset)
        upgradeStopped ("the upgrade did not finish; the device answered the reset and is back in its running "
                        "mode. Run the same command again to upgrade it");

    if (message == varo::UpgradeText::stoppedInLoader)
        upgradeStopped ("the upgrade did not finish, and " + stillInLoader);

    // A stop that came too late to prevent a complete run is still reported as a stop, not as
    // plain success.
    if (outcome.stopped && result.wasOk())
        upgradeStopped ("the firmware was written whole before the stop took effect; the device answered the reset "
                        "and is back in its running mode");

    if (result.failed())
    {
        // Holds the device's state in words, which both kinds of failure below append to the
        // reason.
        juce::String where;

        switch (outcome.device)
        {
            case varo::DeviceState::running:
                where = "the device answered the reset and is back in its running mode";
                break;
            case varo::DeviceState::inUpgradeMode: where = stillInLoader; break;
            case varo::DeviceState::gone:
            case varo::DeviceState::unknown: where = "the device is not in firmware upgrade mode"; break;
        }

        // The image may be in although the reset was not answered: that run
        // did finish.
        if (outcome.stopped)
            upgradeStopped ((message == varo::UpgradeText::noReset
                                 ? juce::String ("the firmware was written whole before the stop took effect (")
                                 : juce::String ("the upgrade did not finish (")) +
                            shownMessage (result) + "); " + where);

        jobFailed (shownMessage (result) + "; " + where);
    }

    out << "Your firmware has been upgraded!" << std::endl;
    return 0;
}
} // namespace

Command upgradeCommand()
{
    return { "upgrade", "upgrade --product ID (--file FILE | --server [URL] [--entry N]) [--port NAME] [--yes]",
             "Upgrades a device's firmware",
             "Writes a firmware image into a device: checks the image, asks the device on\n"
             "its running port to restart in firmware upgrade mode, waits (up to 10 s) for\n"
             "its \"Varo firmware upgrade\" port, sends the image to its loader with a\n"
             "progress bar, and prints the outcome. Exit 0 only when the device confirmed.\n"
             "While another device is in firmware upgrade mode nothing is sent. Ctrl-C stops\n"
             "the upgrade after the block in flight, tells the device to leave firmware\n"
             "upgrade mode and says whether it did (exit 130).\n"
             "\n"
             "  --product ID     the product id of the device, 0 to 16383\n"
             "  --file FILE      the firmware image (*.bin); its name must fit the product\n"
             "  --server [URL]   take the image from the firmware server's catalogue\n"
             "                   instead; without URL, from the server named by the\n"
             "                   firmware-server line of " +
                 shownPath (varo::getUserSettingsFile()) +
                 "\n"
                 "  --entry N        the catalogue entry to take, from 1 (default: 1, the first)\n"
                 "  --port NAME      the device's running MIDI port (default: the first port\n"
                 "                   whose name stands for the product); or the port of a\n"
                 "                   device already in firmware upgrade mode, to finish an\n"
                 "                   interrupted upgrade without a new request\n"
                 "  --yes            do not ask before starting",
             runUpgrade };
}
} // namespace ordo::cli

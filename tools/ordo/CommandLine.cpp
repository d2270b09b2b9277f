#include "CommandLine.h"

#include "model/MappingDocument.h"
#include "model/MappingFile.h"
#include "model/MappingTransfer.h"
#include "model/MiraProX.h"
#include "platform/MidiPorts.h"
#include "upgrader/FirmwareCatalogue.h"
#include "upgrader/MidiInputHandler.h"
#include "upgrader/ProductId.h"
#include "vocabulary/ControlDisplayText.h"

#include <atomic>
#include <csignal>
#include <iostream>

namespace ordo::cli
{
namespace
{
[[noreturn]] void usageError (const juce::String& message)
{
    juce::ConsoleApplication::fail ("ordo: " + message + "\nRun 'ordo help' for the list of commands.", exitUsage);
    std::abort(); // fail() always throws
}

[[noreturn]] void jobFailed (const juce::String& message)
{
    juce::ConsoleApplication::fail ("ordo: " + message, exitFailure);
    std::abort();
}

juce::String editableModeKeys()
{
    juce::StringArray keys;
    for (int mode = 0; mode < numEditableModes; ++mode)
        keys.add (modeKeyText (mode));
    return keys.joinIntoString (", ");
}

/** The arguments of one command, after the command word. Options take their
    value as "--name VALUE" or "--name=VALUE"; anything else that starts with
    "-" is refused, so that a mistyped option never passes for a file name.
*/
struct CommandArguments
{
    CommandArguments (const juce::ArgumentList& args, const juce::StringArray& optionsWithValue)
    {
        const auto command = args[0].text;

        for (int i = 1; i < args.size(); ++i)
        {
            const auto& text = args[i].text;

            if (! text.startsWith ("-"))
            {
                positional.add (text);
                continue;
            }

            const auto name = text.upToFirstOccurrenceOf ("=", false, false);

            if (! optionsWithValue.contains (name))
                usageError ("unknown option '" + name + "' for '" + command + "'");

            if (options.containsKey (name))
                usageError ("option '" + name + "' given twice");

            if (text.containsChar ('='))
            {
                options.set (name, text.fromFirstOccurrenceOf ("=", false, false));
            }
            else
            {
                if (i + 1 >= args.size())
                    usageError ("option '" + name + "' needs a value");

                options.set (name, args[++i].text);
            }
        }
    }

    juce::String option (const juce::String& name, const juce::String& fallback = {}) const
    {
        return options.getValue (name, fallback);
    }

    bool has (const juce::String& name) const { return options.containsKey (name); }

    juce::StringArray positional;
    juce::StringPairArray options;
};

int parseEditableMode (const juce::String& key)
{
    // Only exact key texts count here: parseModeKey would quietly read a typo
    // as "mackie".
    for (int mode = 0; mode < numEditableModes; ++mode)
        if (modeKeyText (mode) == key)
            return mode;

    usageError ("unknown mode '" + key + "': the modes are " + editableModeKeys());
}

/** The four mappings as the editor builds them at start-up, in mode order, so
    that the shared message tables are in their start-up state.
*/
juce::ValueTree factoryMappingOf (int mode)
{
    juce::ValueTree wanted;

    for (int m = 0; m < numEditableModes; ++m)
    {
        auto map = createMapping (m);
        if (m == mode)
            wanted = map;
    }

    return wanted;
}

//==============================================================================
void showCommand (const juce::ArgumentList& args)
{
    const CommandArguments arguments (args, { "--mode" });

    if (! arguments.positional.isEmpty())
        usageError ("'show' takes no file or name: '" + arguments.positional[0] + "'");

    const auto mode = parseEditableMode (arguments.option ("--mode", modeKeyText (modeMackie)));
    const auto map = factoryMappingOf (mode);

    for (int i = 0; i < numControls; ++i)
    {
        const auto control = getControlAt (map, i);
        const auto id = idOfControl (control);
        const auto kind = parseKindKey (control[MappingIds::kind].toString());
        const auto value = static_cast<int> (control[MappingIds::value]);

        std::cout << id << '\t' << control[MappingIds::kind].toString() << '\t' << control[MappingIds::type].toString()
                  << '\t' << static_cast<int> (control[MappingIds::chan]) << '\t' << value << '\t'
                  << controlDisplayText (mode, id, kind, value) << '\n';
    }

    std::cout.flush();
}

void exportCommand (const juce::ArgumentList& args)
{
    const CommandArguments arguments (args, { "--mode" });

    if (! arguments.has ("--mode"))
        usageError ("'export' needs --mode KEY (one of " + editableModeKeys() + ")");

    if (arguments.positional.size() != 1)
        usageError ("'export' needs exactly one FILE");

    const auto mode = parseEditableMode (arguments.option ("--mode"));
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (arguments.positional[0]);

    if (file.isDirectory())
        jobFailed ("'" + file.getFullPathName() + "' is a folder, not a file");

    const auto result = writeMappingFile (factoryMappingOf (mode), file);

    if (result.failed())
        jobFailed (result.getErrorMessage() + ": " + file.getFullPathName());
}

void identifyCommand (const juce::ArgumentList& args)
{
    const CommandArguments arguments (args, {});

    if (arguments.positional.isEmpty())
        usageError ("'identify' needs at least one port NAME");

    for (const auto& name : arguments.positional)
    {
        const auto product = varo::productIdFromPortName (name);
        std::cout << product.getId() << '\t' << product.getName() << '\n';
    }

    std::cout.flush();
}

/** A fresh device model, with the mapping to work on made current: the
    factory mapping of --mode, or the mapping file of --file.
*/
std::unique_ptr<MiraProX::Impl> modelFor (const CommandArguments& arguments, const juce::String& command)
{
    if (arguments.has ("--mode") && arguments.has ("--file"))
        usageError ("'" + command + "' takes --mode or --file, not both");

    auto model = std::make_unique<MiraProX::Impl>();

    if (arguments.has ("--file"))
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (arguments.option ("--file"));
        const auto loaded = model->loadMapping (file);

        if (loaded.failed())
            jobFailed (loaded.getErrorMessage() + ": " + file.getFullPathName());
    }
    else
    {
        model->setCurrentMode (parseEditableMode (arguments.option ("--mode", modeKeyText (modeMackie))));
    }

    return model;
}

int deviceIdOption (const CommandArguments& arguments)
{
    const auto text = arguments.option ("--device-id", "79");

    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        usageError ("the device id must be a number, not '" + text + "'");

    return text.getIntValue();
}

void streamCommand (const juce::ArgumentList& args)
{
    const CommandArguments arguments (args, { "--mode", "--file", "--device-id" });

    if (! arguments.positional.isEmpty())
        usageError ("'stream' takes no file name of its own: use --file");

    const auto deviceId = deviceIdOption (arguments);
    const auto model = modelFor (arguments, "stream");

    MappingStream stream;
    const auto built = buildMappingStream (model->getCurrentMap(), deviceId, stream);

    if (built.failed())
        jobFailed (built.getErrorMessage());

    std::cout << describeMappingStream (stream) << std::flush;
}

void sendCommand (const juce::ArgumentList& args)
{
    const CommandArguments arguments (args, { "--mode", "--file", "--port" });

    if (! arguments.positional.isEmpty())
        usageError ("'send' takes no file name of its own: use --file");

    const auto model = modelFor (arguments, "send");
    const auto portName = arguments.has ("--port") ? arguments.option ("--port") : findDefaultDevice();
    const auto productId = varo::productIdFromPortName (portName).getId();

    model->setDeviceName (portName);

    // As the editor does: a MiraEx is programmed as a MiraEx, every other
    // port as a MiraPro.
    model->setDeviceId (productId == 89 ? 89 : 79);

    const auto result = model->sendMapping();

    if (result.failed())
        jobFailed (result.getErrorMessage());

    std::cout << "Done!" << std::endl;
}

void validateCommand (const juce::ArgumentList& args)
{
    const CommandArguments arguments (args, {});

    if (arguments.positional.size() != 1)
        usageError ("'validate' needs exactly one FILE");

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (arguments.positional[0]);
    MiraProX::Impl model;
    const auto result = model.loadMapping (file);

    if (result.failed())
        jobFailed (result.getErrorMessage());

    std::cout << "ok\t" << modeKeyText (model.getCurrentMode()) << std::endl;
}

void portsCommand (const juce::ArgumentList& args)
{
    const CommandArguments arguments (args, {});

    if (! arguments.positional.isEmpty())
        usageError ("'ports' takes no arguments");

    auto& ports = ordo::midiPorts();

    for (const auto& [direction, names] :
         { std::pair { "in", ports.getInputNames() }, std::pair { "out", ports.getOutputNames() } })
        for (const auto& name : names)
            std::cout << direction << '\t' << name << '\t' << varo::productIdFromPortName (name).getId() << '\n';

    std::cout.flush();
}

juce::String hexOf (const juce::MidiMessage& message)
{
    return juce::String::toHexString (message.getRawData(), message.getRawDataSize(), 1).toUpperCase();
}

int productOption (const CommandArguments& arguments, const juce::String& command)
{
    if (! arguments.has ("--product"))
        usageError ("'" + command + "' needs --product ID");

    const auto text = arguments.option ("--product");

    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        usageError ("the product id must be a number, not '" + text + "'");

    return text.getIntValue();
}

juce::File fileOption (const CommandArguments& arguments, const juce::String& command)
{
    if (! arguments.has ("--file"))
        usageError ("'" + command + "' needs --file FILE");

    return juce::File::getCurrentWorkingDirectory().getChildFile (arguments.option ("--file"));
}

/** The run's blocks for a firmware file, refused as the run refuses it. */
std::vector<varo::LoaderStep> plannedRun (int productId, const juce::File& file)
{
    std::vector<varo::LoaderStep> steps;
    const auto planned = varo::planUpgradeRun (productId, varo::readFirmwareImage (file), steps);

    if (planned.failed())
        jobFailed (planned.getErrorMessage() + " (" + file.getFullPathName() + ")");

    return steps;
}

void requestCommand (const juce::ArgumentList& args)
{
    const CommandArguments arguments (args, { "--product" });

    if (! arguments.positional.isEmpty())
        usageError ("'request' takes no file or name");

    for (const auto& message : varo::makeUpgradeModeRequests (productOption (arguments, "request")))
        std::cout << hexOf (message) << '\n';

    std::cout.flush();
}

void blocksCommand (const juce::ArgumentList& args)
{
    const CommandArguments arguments (args, { "--product", "--file" });

    if (! arguments.positional.isEmpty())
        usageError ("'blocks' takes no file name of its own: use --file");

    const auto productId = productOption (arguments, "blocks");

    for (const auto& step : plannedRun (productId, fileOption (arguments, "blocks")))
        for (const auto byte : step.block)
            std::cout << hexOf (varo::encodeLoaderByte (byte)) << '\n';

    std::cout.flush();
}

juce::URL serverOption (const CommandArguments& arguments)
{
    juce::URL baseUrl;
    const auto checked = arguments.has ("--server")
                             ? varo::checkFirmwareServerUrl (arguments.option ("--server"), baseUrl)
                             : varo::getFirmwareServerBaseUrl (baseUrl);

    if (checked.failed())
        jobFailed (checked.getErrorMessage());

    return baseUrl;
}

juce::ValueTree catalogueFor (int productId, const juce::URL& baseUrl)
{
    juce::ValueTree catalogue ("firmwares");
    const auto fetched = varo::fetchFirmwareCatalogue (baseUrl, productId, catalogue);

    if (fetched.failed())
        jobFailed (fetched.getErrorMessage());

    return catalogue;
}

/** Downloads catalogue entry N (from 1) into the file, refusing an image the
    upgrade would refuse. The file is replaced only by an image that passed
    every check; a failure leaves it as it was.
*/
void downloadEntry (const CommandArguments& arguments, int productId, const juce::URL& baseUrl, const juce::File& out)
{
    const auto catalogue = catalogueFor (productId, baseUrl);
    const auto entryText = arguments.option ("--entry", "1");

    if (! entryText.containsOnly ("0123456789") || entryText.isEmpty() || entryText.length() > 6)
        usageError ("the entry must be a number from 1, not '" + entryText + "'");

    const auto entry = entryText.getIntValue();

    if (entry < 1 || entry > catalogue.getNumChildren())
        jobFailed ("the catalogue has " + juce::String (catalogue.getNumChildren()) +
                   " entries for this product, not " + juce::String (entry));

    const auto url = varo::firmwareUrlOf (baseUrl, catalogue.getChild (entry - 1));
    varo::FirmwareDownload download (url);
    const auto downloaded = varo::waitForDownload (download);

    if (downloaded.failed())
        jobFailed (downloaded.getErrorMessage());

    std::vector<varo::LoaderStep> steps;
    if (varo::planUpgradeRun (productId, download.getImage(), steps).failed())
        jobFailed (juce::String (varo::UpgradeText::wrongFile) + " (" + url.toString (false) + ")");

    const auto written = varo::writeFirmwareFile (out, download.getImage());

    if (written.failed())
        jobFailed (written.getErrorMessage());
}

void catalogueCommand (const juce::ArgumentList& args)
{
    const CommandArguments arguments (args, { "--product", "--server" });

    if (! arguments.positional.isEmpty())
        usageError ("'catalogue' takes no file or name");

    const auto productId = productOption (arguments, "catalogue");
    const auto baseUrl = serverOption (arguments);

    for (const auto& entry : catalogueFor (productId, baseUrl))
        std::cout << entry["name"].toString() << '\t' << entry["version"].toString() << '\t'
                  << varo::firmwareUrlOf (baseUrl, entry).toString (false) << '\n';

    std::cout.flush();
}

void fetchCommand (const juce::ArgumentList& args)
{
    const CommandArguments arguments (args, { "--product", "--entry", "--out", "--server" });

    if (! arguments.positional.isEmpty())
        usageError ("'fetch' takes no file name of its own: use --out");

    if (! arguments.has ("--out"))
        usageError ("'fetch' needs --out FILE");

    const auto productId = productOption (arguments, "fetch");
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (arguments.option ("--out"));

    // Before anything is asked of the server.
    if (out.isDirectory())
        jobFailed ("'" + out.getFullPathName() + "' is a folder, not a file");

    if (! out.getParentDirectory().isDirectory())
        jobFailed ("cannot write " + out.getFullPathName() + ": the folder " +
                   out.getParentDirectory().getFullPathName() + " does not exist");

    downloadEntry (arguments, productId, serverOption (arguments), out);
}

/** Shows a run on the terminal: the status texts, and a progress bar that
    fills the way the upgrader page's last fifth does.
*/
class TerminalUpgradeView final : public varo::UpgradeHandlerOwner
{
public:
    explicit TerminalUpgradeView (int productId)
        : product (productId)
    {
    }

    ~TerminalUpgradeView() override
    {
        if (barShown)
            std::cout << std::endl;
    }

    void setStatusText (const juce::String& text) override
    {
        status = text;
        draw();
    }

    void setUpgradeProgress (int done, int total) override
    {
        fraction = total > 0 ? (double) done / (double) total : 0.0;
        draw();
    }

    varo::ProductId getCurrentProduct() const override { return product; }

private:
    void draw()
    {
        constexpr int width = 40;
        const auto filled = juce::jlimit (0, width, juce::roundToInt (fraction * width));
        std::cout << "\r[" << juce::String::repeatedString ("#", filled)
                  << juce::String::repeatedString (".", width - filled) << "] "
                  << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
                  << status.paddedRight (' ', 16) << std::flush;
        barShown = true;
    }

    varo::ProductId product;
    juce::String status;
    double fraction = 0.0;
    bool barShown = false;
};

juce::String findPort (const std::function<bool (const juce::String&)>& accepts)
{
    for (const auto& name : ordo::midiPorts().getOutputNames())
        if (accepts (name))
            return name;

    return {};
}

//==============================================================================
// Stopping an upgrade. Once the device has been asked to restart in its
// loader, Ctrl-C or a SIGTERM must not leave it there: the signal only sets a
// flag, the run stops at its next byte or wait, and the tool tells the device
// to reset before it ends.

std::atomic<bool> upgradeStopRequested { false };
volatile std::sig_atomic_t upgradeStopSignal = 0;

// A C function, as a signal handler is; of this file only.
extern "C"
{
    static void requestUpgradeStop (int signalNumber)
    {
        upgradeStopSignal = signalNumber;
        upgradeStopRequested = true;
    }
}

/** Catches SIGINT and SIGTERM for as long as it lives. */
class ScopedStopSignals
{
public:
    ScopedStopSignals()
    {
        previousInterrupt = std::signal (SIGINT, requestUpgradeStop);
        previousTerminate = std::signal (SIGTERM, requestUpgradeStop);
    }

    ~ScopedStopSignals()
    {
        std::signal (SIGINT, previousInterrupt);
        std::signal (SIGTERM, previousTerminate);
    }

    ScopedStopSignals (const ScopedStopSignals&) = delete;
    ScopedStopSignals& operator= (const ScopedStopSignals&) = delete;

private:
    void (*previousInterrupt) (int) = nullptr;
    void (*previousTerminate) (int) = nullptr;
};

[[noreturn]] void upgradeStopped (const juce::String& what)
{
    // The shell's convention for a program ended by a signal.
    juce::ConsoleApplication::fail ("ordo: stopped: " + what, 128 + (int) upgradeStopSignal);
    std::abort();
}

/** The command that finishes an upgrade on a device already in its loader:
    the same image, straight to that port.
*/
juce::String finishingCommand (const CommandArguments& arguments,
                               int productId,
                               const juce::File& file,
                               const juce::String& upgradePort)
{
    const auto quoted = [] (const juce::String& text) { return "\"" + text.replace ("\"", "\\\"") + "\""; };
    juce::String command = "ordo upgrade --product " + juce::String (productId);

    if (arguments.has ("--server"))
    {
        command << " --server " << quoted (arguments.option ("--server"));
        if (arguments.has ("--entry"))
            command << " --entry " << arguments.option ("--entry");
    }
    else
    {
        command << " --file " << quoted (file.getFullPathName());
    }

    return command + " --port " + quoted (upgradePort);
}

/** Waits for a device's upgrade-mode port after the request; empty when none
    came in time or the user stopped the wait.
*/
juce::String waitForUpgradePort (int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (! upgradeStopRequested)
    {
        const auto ports = varo::listUpgradeModePorts();

        if (! ports.isEmpty())
            return ports[0];

        if (juce::Time::getMillisecondCounter() >= deadline)
            break;

        juce::Thread::sleep (50);
    }

    return {};
}

void upgradeCommand (const juce::ArgumentList& args)
{
    // --yes is a flag: take it out before the options that carry values.
    auto withoutFlag = args;
    const auto confirmed = withoutFlag.removeOptionIfFound ("--yes");
    const CommandArguments arguments (withoutFlag, { "--product", "--file", "--port", "--server", "--entry" });

    if (! arguments.positional.isEmpty())
        usageError ("'upgrade' takes no file name of its own: use --file");

    if (arguments.has ("--file") == arguments.has ("--server"))
        usageError ("'upgrade' takes the image from --file FILE or from --server URL");

    const auto productId = productOption (arguments, "upgrade");

    // A downloaded image lives in a temporary file until the upgrade is over.
    const juce::TemporaryFile downloaded (".bin");
    auto file = downloaded.getFile();

    if (arguments.has ("--server"))
    {
        downloadEntry (arguments, productId, serverOption (arguments), file);
    }
    else
    {
        file = fileOption (arguments, "upgrade");

        if (! varo::firmwareFileMatchesProduct (productId, file.getFileName()))
            jobFailed ("Not the matching firmware! (" + file.getFileName() + " is not an image for a " +
                       varo::productName (productId) + ")");
    }

    // Refused before anything reaches the device.
    plannedRun (productId, file);

    // A device already in its loader: given by --port, the run goes straight
    // to it. Found without being asked for, nothing is sent at all: its
    // loader would take the blocks meant for the device the request goes to.
    const auto givenPort = arguments.option ("--port");
    const auto finishing = varo::isUpgradeModePort (givenPort);

    if (finishing)
    {
        if (! varo::listUpgradeModePorts().contains (givenPort))
            jobFailed ("there is no MIDI port \"" + givenPort + "\": the device is not in firmware upgrade mode");
    }
    else if (const auto waiting = varo::listUpgradeModePorts(); ! waiting.isEmpty())
    {
        jobFailed ("a device is already in firmware upgrade mode, on the port \"" + waiting[0] +
                   "\" (an upgrade that was interrupted?); nothing was sent. To finish its upgrade, run:\n  " +
                   finishingCommand (arguments, productId, file, waiting[0]) +
                   "\nor switch that device off and on again to leave firmware upgrade mode.");
    }

    const auto runningPort = finishing ? juce::String()
                             : arguments.has ("--port")
                                 ? givenPort
                                 : findPort ([productId] (const juce::String& name)
                                             { return varo::productIdFromPortName (name).getId() == productId; });

    if (! finishing && runningPort.isEmpty())
        jobFailed ("no MIDI port of a " + varo::productName (productId) + " (" + juce::String (productId) +
                   ") was found: connect the device, or name its port with --port");

    if (! confirmed)
    {
        std::cout << "Firmware Upgrader about to start"
                  << "\n"
                  << varo::upgradeWarningLines().joinIntoString ("\n") << "\n\n"
                  << "Upgrade " << varo::productName (productId) << " on \"" << (finishing ? givenPort : runningPort)
                  << "\" with " << file.getFileName() << "? [y/N] " << std::flush;

        std::string answer;
        std::getline (std::cin, answer);

        if (answer != "y" && answer != "Y" && answer != "yes")
            jobFailed ("cancelled; nothing was sent");
    }

    const ScopedStopSignals stopSignals;
    juce::String upgradePort = givenPort;

    if (! finishing)
    {
        if (! varo::sendUpgradeModeRequest (runningPort, productId))
            jobFailed (runningPort + ": could not open device");

        std::cout << "Waiting for the device to restart in firmware upgrade mode..." << std::endl;
        upgradePort = waitForUpgradePort (10000);

        if (upgradePort.isEmpty())
        {
            // A device that restarts late must not be left in its loader.
            const auto late = waitForUpgradePort (upgradeStopRequested ? 0 : 3000);

            if (late.isNotEmpty())
                varo::resetDeviceInUpgradeMode (late);

            if (upgradeStopRequested)
                upgradeStopped (late.isNotEmpty() ? "the device was told to leave firmware upgrade mode"
                                                  : "nothing but the request was sent");

            jobFailed ("the device did not show a \"Varo firmware upgrade\" port within 10 seconds" +
                       juce::String (late.isNotEmpty() ? "; it showed one later and was told to reset" : ""));
        }
    }

    juce::Result result = juce::Result::ok();
    {
        TerminalUpgradeView view (productId);
        varo::MidiInputHandler handler (view);
        handler.setStopFlag (&upgradeStopRequested);
        handler.loadFirmware (file);
        handler.openPorts (upgradePort);

        if (handler.portsOpen())
            result = handler.runUpgrade();
        else
            result = juce::Result::fail ("Could not open the selected MIDI input device: " + upgradePort);

        handler.closePorts();
    }

    // As the upgrader window does when it closes: a device left in upgrade
    // mode by a failed run is told to reset. Only this device: another one in
    // its loader is none of this run's business.
    if (result.failed() && varo::listUpgradeModePorts().contains (upgradePort))
        varo::resetDeviceInUpgradeMode (upgradePort);

    if (upgradeStopRequested)
        upgradeStopped ("the upgrade did not finish, and the device was told to leave firmware upgrade mode; "
                        "run the same command again to upgrade it");

    if (result.failed())
        jobFailed (result.getErrorMessage());

    std::cout << "Your firmware has been upgraded!" << std::endl;
}

//==============================================================================
juce::ConsoleApplication makeApplication()
{
    juce::ConsoleApplication app;

    app.addCommand ({ "show", "show [--mode KEY]", "Prints the factory mapping of a mode, one control per line",
                      "Prints the factory mapping of a mode: 108 lines, one per control in id order,\n"
                      "with tab-separated columns: id, kind, type (empty when the message has no\n"
                      "type name), channel, number, and the text the editor shows for the control.\n"
                      "\n"
                      "  --mode KEY   the mode: " +
                          editableModeKeys() + " (default: mackie)",
                      showCommand });

    app.addCommand ({ "export", "export --mode KEY FILE", "Writes the factory mapping of a mode as a mapping file",
                      "Writes the factory mapping of a mode to FILE as a mapping file (.ordo) that\n"
                      "the editor's Load File reads. An existing FILE is replaced.\n"
                      "\n"
                      "  --mode KEY   the mode: " +
                          editableModeKeys(),
                      exportCommand });

    app.addCommand ({ "identify", "identify NAME...", "Recognises the product behind MIDI port names",
                      "Prints one line per port NAME: the product id, a tab, and the product name.\n"
                      "A name that is not recognised gives 2000 and Unknown.",
                      identifyCommand });

    app.addCommand ({ "ports", "ports", "Lists the MIDI ports",
                      "Prints one line per MIDI port: 'in' or 'out', a tab, the port's name, a tab,\n"
                      "and the product id its name stands for (2000 when it stands for none).\n"
                      "The operating system's ports come first, then the virtual ports of\n"
                      "simulated devices such as mira-sim.",
                      portsCommand });

    app.addCommand ({ "stream", "stream [--mode KEY | --file FILE] [--device-id N]",
                      "Prints the messages that Send Data would send, without sending",
                      "Prints every MIDI message that sending the mapping to the unit would send,\n"
                      "in order, one per line, as upper-case hex bytes (9F 00 00).\n"
                      "\n"
                      "  --mode KEY       the factory mapping of a mode: " +
                          editableModeKeys() +
                          "\n"
                          "                   (default: mackie)\n"
                          "  --file FILE      a mapping file instead; it is checked as the editor's\n"
                          "                   Load File checks it\n"
                          "  --device-id N    the product id of the unit (default: 79)",
                      streamCommand });

    app.addCommand ({ "send", "send [--mode KEY | --file FILE] [--port NAME]",
                      "Sends a mapping to the unit, as Send Data does",
                      "Sends the mapping to the unit over its MIDI port and prints Done!, or why it\n"
                      "could not (exit 1).\n"
                      "\n"
                      "  --mode KEY    the factory mapping of a mode: " +
                          editableModeKeys() +
                          "\n"
                          "                (default: mackie)\n"
                          "  --file FILE   a mapping file instead\n"
                          "  --port NAME   the MIDI output to use (default: the first MiraPro or\n"
                          "                MiraEx port found)",
                      sendCommand });

    app.addCommand ({ "validate", "validate FILE", "Checks a mapping file as Load File does",
                      "Loads FILE as the editor's Load File would and prints 'ok', a tab and the\n"
                      "mapping's mode, or why the file cannot be loaded (exit 1).",
                      validateCommand });

    app.addCommand ({ "request", "request --product ID", "Prints the upgrade-mode request for a product",
                      "Prints the messages that ask a running device to restart in its firmware\n"
                      "upgrade mode, as they are sent (both repetitions), one per line, as\n"
                      "upper-case hex bytes.\n"
                      "\n"
                      "  --product ID   the product id (79 MiraPro, 89 MiraEx, ...; see 'ordo identify')",
                      requestCommand });

    app.addCommand ({ "blocks", "blocks --product ID --file FILE",
                      "Prints the loader messages of a firmware upgrade, without sending",
                      "Prints every message a firmware upgrade sends to the device's loader when\n"
                      "every block is answered: connect, erase, each 512-byte packet and reset, one\n"
                      "message per line, as upper-case hex bytes. An image the upgrade would refuse\n"
                      "(smaller than 512 or at least 63,488 bytes) is refused (exit 1).\n"
                      "\n"
                      "  --product ID   the product id\n"
                      "  --file FILE    the firmware image (*.bin)",
                      blocksCommand });

    app.addCommand ({ "catalogue", "catalogue --product ID [--server URL]",
                      "Lists the firmware the firmware server offers for a product",
                      "Fetches the firmware catalogue and prints the entries for the product, one per\n"
                      "line: name, a tab, version, a tab, and the image's address.\n"
                      "\n"
                      "  --product ID   the product id\n"
                      "  --server URL   the firmware server (default: firmware-server in\n"
                      "                 ~/.config/ordo/ordo.conf); https, or http to this computer only",
                      catalogueCommand });

    app.addCommand ({ "fetch", "fetch --product ID --entry N --out FILE [--server URL]",
                      "Downloads a firmware image from the firmware server",
                      "Downloads entry N (counted from 1, as 'ordo catalogue' lists them) into FILE.\n"
                      "Only a whole image is taken, never a web page or a part; an image the upgrade\n"
                      "would refuse for its size is refused (exit 1). FILE is replaced only by an\n"
                      "image that passed every check: a failed fetch leaves it as it was.\n"
                      "\n"
                      "  --product ID   the product id\n"
                      "  --entry N      the catalogue entry (default: 1)\n"
                      "  --out FILE     where to write the image\n"
                      "  --server URL   the firmware server, as for 'catalogue'",
                      fetchCommand });

    app.addCommand ({ "upgrade", "upgrade --product ID (--file FILE | --server URL [--entry N]) [--port NAME] [--yes]",
                      "Upgrades a device's firmware",
                      "Writes a firmware image into a device: checks the image, asks the device on\n"
                      "its running port to restart in firmware upgrade mode, waits (up to 10 s) for\n"
                      "its \"Varo firmware upgrade\" port, sends the image to its loader with a\n"
                      "progress bar, and prints the outcome. Exit 0 only when the device confirmed.\n"
                      "While another device is in firmware upgrade mode nothing is sent. Ctrl-C stops\n"
                      "the upgrade and tells the device to leave firmware upgrade mode (exit 130).\n"
                      "\n"
                      "  --product ID   the product id of the device\n"
                      "  --file FILE    the firmware image (*.bin); its name must fit the product\n"
                      "  --server URL   take the image from the firmware server's catalogue instead\n"
                      "  --entry N      the catalogue entry to take (default: 1, the first)\n"
                      "  --port NAME    the device's running MIDI port (default: the first port\n"
                      "                 whose name stands for the product); or the port of a device\n"
                      "                 already in firmware upgrade mode, to finish an interrupted\n"
                      "                 upgrade without a new request\n"
                      "  --yes          do not ask before starting",
                      upgradeCommand });

    app.addCommand ({ "help", "help [COMMAND]", "Describes the commands, or one command and its options",
                      "Without COMMAND, lists every command; with COMMAND, describes it and its\n"
                      "options. 'ordo COMMAND --help' does the same.",
                      nullptr });

    return app;
}

const juce::ConsoleApplication::Command* findCommand (const juce::ConsoleApplication& app, const juce::String& word)
{
    for (const auto& command : app.getCommands())
        if (command.commandOption == word)
            return &command;

    return nullptr;
}

void printOverview (const juce::ConsoleApplication& app, const juce::ArgumentList& args)
{
    std::cout << "ordo: the MiraPro/MiraEx mapping editor's jobs on the command line\n\n"
              << "Commands:\n";
    app.printCommandList (args);
    std::cout << "Run 'ordo COMMAND --help' for the options of one command." << std::endl;
}
} // namespace

int run (const juce::ArgumentList& args)
{
    const auto app = makeApplication();

    return juce::ConsoleApplication::invokeCatchingFailures (
        [&]
        {
            if (args.size() == 0)
            {
                printOverview (app, args);
                return exitUsage;
            }

            const auto word = args[0].text;

            if (word == "help" || word == "--help" || word == "-h")
            {
                if (args.size() == 1)
                {
                    printOverview (app, args);
                    return 0;
                }

                if (auto* command = findCommand (app, args[1].text))
                {
                    app.printCommandDetails (args, *command);
                    return 0;
                }

                usageError ("unknown command '" + args[1].text + "'");
            }

            auto* command = findCommand (app, word);

            if (command == nullptr)
                usageError ("unknown command '" + word + "'");

            if (args.containsOption ("--help|-h"))
            {
                app.printCommandDetails (args, *command);
                return 0;
            }

            command->command (args);
            return 0;
        });
}
} // namespace ordo::cli

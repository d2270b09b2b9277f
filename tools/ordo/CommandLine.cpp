#include "CommandLine.h"
#include "PortMonitor.h"
#include "StandardOutput.h"

#include "io/PlainDecimal.h"
#include "io/PrintableText.h"
#include "io/SafeFileWriter.h"
#include "model/ControlLookup.h"
#include "model/DuplicateMessages.h"
#include "model/MappingDocument.h"
#include "model/MappingFile.h"
#include "model/MappingTransfer.h"
#include "model/MiraProX.h"
#include "platform/MidiPorts.h"
#include "upgrader/FirmwareCatalogue.h"
#include "upgrader/MidiInputHandler.h"
#include "upgrader/ProductId.h"
#include "upgrader/UpgradeProcedure.h"
#include "vocabulary/ControlDisplayText.h"

#include <OrdoVersion.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <limits>
#include <map>

namespace ordo::cli
{
namespace
{
/** A command's words as typed: the command word first, then its arguments. */
using Arguments = juce::StringArray;

/** Product ids travel in two 7-bit bytes of the upgrade-mode request (and of
    the loader's erase block); a larger id would be sent as another product.
*/
constexpr int largestProductId = 16383;

/** The device id travels in two 7-bit bytes of the mode-select message. */
constexpr int largestDeviceId = 16383;

/** Paths and addresses are shown whole, up to the longest either can be,
    since a cut one would name another file or address.
*/
constexpr int pathLimit = 4096;
constexpr int addressLimit = 2048;

//==============================================================================
// Everything shown that did not come from this program (the operating
// system's port names, a server's catalogue, a file's content or name, the
// core's messages that quote them) goes through printableText(): no escape
// sequence reaches the terminal, and no line break forges a line of ours.

juce::String shown (const juce::String& text)
{
    return ordo::printableText (text);
}

juce::String shownPath (const juce::String& path)
{
    return ordo::printableText (path, pathLimit);
}

juce::String shownPath (const juce::File& file)
{
    return shownPath (file.getFullPathName());
}

juce::String shownAddress (const juce::String& address)
{
    return ordo::printableText (address, addressLimit);
}

juce::String shownAddress (const juce::URL& url)
{
    return shownAddress (url.toString (false));
}

juce::String shownMessage (const juce::Result& result)
{
    return ordo::printableMessage (result);
}

//==============================================================================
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

/** The output of the run; set by run() for as long as it runs. */
StandardOutput* standardOutput = nullptr;
bool outputFailureReported = false;

juce::String outputFailure (const juce::String& reason)
{
    return "cannot write to standard output: " + reason;
}

/** Fails the job when some of its output could not be written: for the
    places where going on would be wrong (a question nobody saw).
*/
void checkStandardOutput()
{
    if (standardOutput == nullptr)
        return;

    if (const auto reason = standardOutput->flush(); reason.isNotEmpty())
    {
        outputFailureReported = true;
        jobFailed (outputFailure (reason));
    }
}

juce::String editableModeKeys()
{
    juce::StringArray keys;
    for (int mode = 0; mode < numEditableModes; ++mode)
        keys.add (modeKeyText (mode));
    return keys.joinIntoString (", ");
}

/** The arguments of one command, after the command word. Options take their
    value as "--name VALUE" or "--name=VALUE"; flags take none. An option
    with an optional value takes the next word only when it does not start
    with "-". Anything else that starts with "-" is refused, so that a
    mistyped option never passes for a file name; after "--" every word is an
    operand, however it starts.
*/
struct CommandArguments
{
    CommandArguments (const Arguments& args,
                      const juce::StringArray& optionsWithValue,
                      const juce::StringArray& flags = {},
                      const juce::StringArray& optionsWithOptionalValue = {})
    {
        const auto command = args[0];
        auto optionsEnded = false;

        for (int i = 1; i < args.size(); ++i)
        {
            const auto& text = args[i];

            if (optionsEnded || ! text.startsWith ("-"))
            {
                positional.add (text);
                continue;
            }

            if (text == "--")
            {
                optionsEnded = true;
                continue;
            }

            const auto name = text.upToFirstOccurrenceOf ("=", false, false);
            const auto hasValue = text.containsChar ('=');

            if (flags.contains (name))
            {
                if (options.containsKey (name))
                    usageError (name + " given twice");

                if (hasValue)
                    usageError ("option '" + name + "' takes no value");

                options.set (name, {});
                continue;
            }

            const auto valueIsOptional = optionsWithOptionalValue.contains (name);

            if (! valueIsOptional && ! optionsWithValue.contains (name))
                usageError ("unknown option '" + shown (name) + "' for '" + command + "'");

            if (options.containsKey (name))
                usageError ("option '" + name + "' given twice");

            if (hasValue)
            {
                options.set (name, text.fromFirstOccurrenceOf ("=", false, false));
            }
            else if (valueIsOptional)
            {
                const auto valueFollows = i + 1 < args.size() && ! args[i + 1].startsWith ("-");
                options.set (name, valueFollows ? args[++i] : juce::String());
            }
            else
            {
                if (i + 1 >= args.size())
                    usageError ("option '" + name + "' needs a value");

                options.set (name, args[++i]);
            }
        }
    }

    juce::String option (const juce::String& name, const juce::String& fallback = {}) const
    {
        return options.getValue (name, fallback);
    }

    bool has (const juce::String& name) const { return options.containsKey (name); }

    juce::StringArray positional;
    juce::StringPairArray options { false };
};

/** A number option as typed: plain decimal digits (no sign, blank, hex or
    exponent), from lowest to highest; the fallback when it is not given.
*/
int numberOption (const CommandArguments& arguments,
                  const juce::String& name,
                  const juce::String& what,
                  int lowest,
                  int highest,
                  int fallback)
{
    if (! arguments.has (name))
        return fallback;

    const auto text = arguments.option (name);
    const auto value = ordo::readPlainDecimal (text, highest);

    if (! value.has_value() || *value < lowest)
        usageError (name + ": " + what + " must be a number from " + juce::String (lowest) +
                    (highest < std::numeric_limits<int>::max() ? " to " + juce::String (highest) : juce::String()) +
                    ", not '" + shown (text) + "'");

    return *value;
}

int parseEditableMode (const juce::String& key)
{
    // Only exact key texts count here: parseModeKey would quietly read a typo
    // as "mackie".
    for (int mode = 0; mode < numEditableModes; ++mode)
        if (modeKeyText (mode) == key)
            return mode;

    usageError ("unknown mode '" + shown (key) + "': the modes are " + editableModeKeys());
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
void showCommand (const Arguments& args)
{
    const CommandArguments arguments (args, { "--mode" });

    if (! arguments.positional.isEmpty())
        usageError ("'show' takes no file or name: '" + shown (arguments.positional[0]) + "'");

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
}

void exportCommand (const Arguments& args)
{
    const CommandArguments arguments (args, { "--mode" });

    if (! arguments.has ("--mode"))
        usageError ("'export' needs --mode KEY (one of " + editableModeKeys() + ")");

    if (arguments.positional.size() != 1)
        usageError ("'export' needs exactly one FILE");

    const auto mode = parseEditableMode (arguments.option ("--mode"));
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (arguments.positional[0]);

    if (ordo::SafeFileWriter (file).getTarget() == ordo::SafeFileWriter::Target::folder)
        jobFailed ("'" + shownPath (file) + "' is a folder, not a file");

    const auto result = writeMappingFile (factoryMappingOf (mode), file);

    if (result.failed())
        jobFailed (shownMessage (result) + ": " + shownPath (file));
}

void identifyCommand (const Arguments& args)
{
    const CommandArguments arguments (args, {});

    if (arguments.positional.isEmpty())
        usageError ("'identify' needs at least one port NAME");

    for (const auto& name : arguments.positional)
    {
        const auto product = varo::productIdFromPortName (name);
        std::cout << product.getId() << '\t' << product.getName() << '\n';
    }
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
            jobFailed (shownMessage (loaded) + ": " + shownPath (file));
    }
    else
    {
        model->setCurrentMode (parseEditableMode (arguments.option ("--mode", modeKeyText (modeMackie))));
    }

    return model;
}

/** Why a command that talks to the unit found no port to talk to. */
const char* const noUnitFound = "No device selected: no MiraPro or MiraEx port was found. Connect the unit, or name "
                                "its port with --port NAME ('ordo ports' lists the MIDI ports)";

int deviceIdOption (const CommandArguments& arguments)
{
    return numberOption (arguments, "--device-id", "the device id", 0, largestDeviceId, 79);
}

void streamCommand (const Arguments& args)
{
    const CommandArguments arguments (args, { "--mode", "--file", "--device-id" });

    if (! arguments.positional.isEmpty())
        usageError ("'stream' takes no file name of its own: use --file");

    const auto deviceId = deviceIdOption (arguments);
    const auto model = modelFor (arguments, "stream");

    MappingStream stream;
    const auto built = buildMappingStream (model->getCurrentMap(), deviceId, stream);

    if (built.failed())
        jobFailed (shownMessage (built));

    std::cout << describeMappingStream (stream) << std::flush;
}

void sendCommand (const Arguments& args)
{
    const CommandArguments arguments (args, { "--mode", "--file", "--port" });

    if (! arguments.positional.isEmpty())
        usageError ("'send' takes no file name of its own: use --file");

    const auto model = modelFor (arguments, "send");
    const auto portName = arguments.has ("--port") ? arguments.option ("--port") : findDefaultDevice();

    if (portName.isEmpty() && ! arguments.has ("--port"))
        jobFailed (noUnitFound);

    const auto productId = varo::productIdFromPortName (portName).getId();

    model->setDeviceName (portName);

    // As the editor does: a MiraEx is programmed as a MiraEx, every other
    // port as a MiraPro.
    model->setDeviceId (productId == 89 ? 89 : 79);

    const auto result = model->sendMapping();

    if (result.failed())
        jobFailed (shownMessage (result));

    std::cout << "Done!" << std::endl;
}

void validateCommand (const Arguments& args)
{
    const CommandArguments arguments (args, {});

    if (arguments.positional.size() != 1)
        usageError ("'validate' needs exactly one FILE");

    const auto& path = arguments.positional[0];
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    MiraProX::Impl model;
    const auto result = model.loadMapping (file);

    // The path first, as typed, as every Unix tool names the file it refuses.
    if (result.failed())
        jobFailed (shownPath (path) + ": " + shownMessage (result));

    std::cout << "ok\t" << modeKeyText (model.getCurrentMode()) << std::endl;
}

/** The exit code of a command that finished its job but has findings to
    report (lint): 0 unless it says otherwise.
*/
int commandExitCode = 0;

void lintCommand (const Arguments& args)
{
    const CommandArguments arguments (args, {});

    if (arguments.positional.size() != 1)
        usageError ("'lint' needs exactly one FILE");

    const auto& path = arguments.positional[0];
    MiraProX::Impl model;
    const auto result = model.loadMapping (juce::File::getCurrentWorkingDirectory().getChildFile (path));

    if (result.failed())
        jobFailed (shownPath (path) + ": " + shownMessage (result));

    const auto duplicates = findDuplicateMessages (model.getCurrentMap());

    for (const auto& duplicate : duplicates)
    {
        juce::StringArray ids;
        for (const auto id : duplicate.ids)
            ids.add (juce::String (id));

        std::cout << describeDuplicateMessage (duplicate) << ": controls " << ids.joinIntoString (", ") << "\n";
    }

    commandExitCode = duplicates.empty() ? 0 : exitFailure;
}

/** A mapping file read with the checks of Load File; a file that cannot be
    read fails the job, naming it as typed.
*/
juce::ValueTree mappingOfFile (const juce::String& path)
{
    juce::ValueTree map;
    const auto result = readMappingFile (juce::File::getCurrentWorkingDirectory().getChildFile (path), map);

    if (result.failed())
        jobFailed (shownPath (path) + ": " + shownMessage (result));

    return map;
}

void diffCommand (const Arguments& args)
{
    const CommandArguments arguments (args, { "--mode" });
    const auto againstMode = arguments.has ("--mode");

    if (arguments.positional.size() != (againstMode ? 1 : 2))
        usageError (againstMode ? "'diff' with --mode needs exactly one FILE"
                                : "'diff' needs two FILEs, or one FILE and --mode KEY");

    // The command line is checked whole before any file is read.
    const auto mode = againstMode ? parseEditableMode (arguments.option ("--mode")) : 0;
    const auto left = mappingOfFile (arguments.positional[0]);
    const auto right = againstMode ? factoryMappingOf (mode) : mappingOfFile (arguments.positional[1]);

    auto differences = 0;

    for (int id = 1; id <= numControls; ++id)
    {
        const auto from = messageOfControl (left, id);
        const auto to = messageOfControl (right, id);
        const auto kindFrom = findControl (left, id)[MappingIds::kind].toString();
        const auto kindTo = findControl (right, id)[MappingIds::kind].toString();

        // Both files passed the checks, so every control is there.
        if (! from.has_value() || ! to.has_value() || (*from == *to && kindFrom == kindTo))
            continue;

        const auto kinds = kindFrom == kindTo ? kindFrom : kindFrom + " -> " + kindTo;
        std::cout << "control " << id << " (" << kinds << "): " << describeControlMessage (*from) << " -> "
                  << describeControlMessage (*to) << "\n";
        ++differences;
    }

    commandExitCode = differences == 0 ? 0 : exitFailure;
}

void portsCommand (const Arguments& args)
{
    const CommandArguments arguments (args, {});

    if (! arguments.positional.isEmpty())
        usageError ("'ports' takes no arguments");

    auto& ports = ordo::midiPorts();

    for (const auto& [direction, names] :
         { std::pair { "in", ports.getInputNames() }, std::pair { "out", ports.getOutputNames() } })
        for (const auto& name : names)
            std::cout << direction << '\t' << shown (name) << '\t' << varo::productIdFromPortName (name).getId()
                      << '\n';
}

juce::String hexOf (const juce::MidiMessage& message)
{
    return juce::String::toHexString (message.getRawData(), message.getRawDataSize(), 1).toUpperCase();
}

int productOption (const CommandArguments& arguments, const juce::String& command)
{
    if (! arguments.has ("--product"))
        usageError ("'" + command + "' needs --product ID");

    return numberOption (arguments, "--product", "the product id", 0, largestProductId, 0);
}

/** The catalogue entry to take, counted from 1. */
int entryOption (const CommandArguments& arguments)
{
    return numberOption (arguments, "--entry", "the entry", 1, std::numeric_limits<int>::max(), 1);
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
        jobFailed (shownMessage (planned) + " (" + shownPath (file) + ")");

    return steps;
}

void requestCommand (const Arguments& args)
{
    const CommandArguments arguments (args, { "--product" });

    if (! arguments.positional.isEmpty())
        usageError ("'request' takes no file or name");

    for (const auto& message : varo::makeUpgradeModeRequests (productOption (arguments, "request")))
        std::cout << hexOf (message) << '\n';
}

void blocksCommand (const Arguments& args)
{
    const CommandArguments arguments (args, { "--product", "--file" });

    if (! arguments.positional.isEmpty())
        usageError ("'blocks' takes no file name of its own: use --file");

    const auto productId = productOption (arguments, "blocks");

    for (const auto& step : plannedRun (productId, fileOption (arguments, "blocks")))
        for (const auto byte : step.block)
            std::cout << hexOf (varo::encodeLoaderByte (byte)) << '\n';
}

/** The server of --server URL; without a URL, or without --server, the one
    the settings file names.
*/
juce::URL serverOption (const CommandArguments& arguments)
{
    juce::URL baseUrl;
    const auto given = arguments.option ("--server");
    const auto checked =
        given.isNotEmpty() ? varo::checkFirmwareServerUrl (given, baseUrl) : varo::getFirmwareServerBaseUrl (baseUrl);

    if (checked.failed())
        jobFailed (shownMessage (checked));

    return baseUrl;
}

juce::ValueTree catalogueFor (int productId, const juce::URL& baseUrl)
{
    juce::ValueTree catalogue ("firmwares");
    const auto fetched = varo::fetchFirmwareCatalogue (baseUrl, productId, catalogue);

    if (fetched.failed())
        jobFailed (shownMessage (fetched));

    return catalogue;
}

/** Downloads catalogue entry N (from 1) into the file, refusing an image the
    upgrade would refuse. The file is replaced only by an image that passed
    every check; a failure leaves it as it was.
*/
void downloadEntry (int entry, int productId, const juce::URL& baseUrl, const juce::File& out)
{
    const auto catalogue = catalogueFor (productId, baseUrl);

    if (entry > catalogue.getNumChildren())
        jobFailed ("the catalogue has " + juce::String (catalogue.getNumChildren()) +
                   " entries for this product, not " + juce::String (entry));

    const auto url = varo::firmwareUrlOf (baseUrl, catalogue.getChild (entry - 1));
    varo::FirmwareDownload download (url);
    const auto downloaded = varo::waitForDownload (download);

    if (downloaded.failed())
        jobFailed (shownMessage (downloaded));

    std::vector<varo::LoaderStep> steps;
    if (varo::planUpgradeRun (productId, download.getImage(), steps).failed())
        jobFailed (juce::String (varo::UpgradeText::wrongFile) + " (" + shownAddress (url) + ")");

    const auto written = varo::writeFirmwareFile (out, download.getImage());

    if (written.failed())
        jobFailed (shownMessage (written));
}

void catalogueCommand (const Arguments& args)
{
    const CommandArguments arguments (args, { "--product" }, {}, { "--server" });

    if (! arguments.positional.isEmpty())
        usageError ("'catalogue' takes no file or name");

    const auto productId = productOption (arguments, "catalogue");
    const auto baseUrl = serverOption (arguments);

    for (const auto& entry : catalogueFor (productId, baseUrl))
        std::cout << shown (entry["name"].toString()) << '\t' << shown (entry["version"].toString()) << '\t'
                  << shownAddress (varo::firmwareUrlOf (baseUrl, entry)) << '\n';
}

void fetchCommand (const Arguments& args)
{
    const CommandArguments arguments (args, { "--product", "--entry", "--out" }, {}, { "--server" });

    if (! arguments.positional.isEmpty())
        usageError ("'fetch' takes no file name of its own: use --out");

    if (! arguments.has ("--out"))
        usageError ("'fetch' needs --out FILE");

    const auto productId = productOption (arguments, "fetch");
    const auto entry = entryOption (arguments);
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (arguments.option ("--out"));

    // Before anything is asked of the server.
    if (const ordo::SafeFileWriter writer (out); writer.getTarget() == ordo::SafeFileWriter::Target::folder)
        jobFailed ("'" + shownPath (out) + "' is a folder, not a file");
    else if (writer.getTarget() == ordo::SafeFileWriter::Target::refused)
        jobFailed ("cannot write " + shownPath (out) + ": " + writer.getRefusal());

    if (! out.getParentDirectory().isDirectory())
        jobFailed ("cannot write " + shownPath (out) + ": the folder " + shownPath (out.getParentDirectory()) +
                   " does not exist");

    downloadEntry (entry, productId, serverOption (arguments), out);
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
// Stopping an upgrade, or a monitor. Once the device has been asked to
// restart in its loader, Ctrl-C or a SIGTERM must not leave it there: the
// signal only sets a flag, the run lets the block in flight go out whole,
// sends the reset and waits for its answer, and the tool says whether the
// device left its loader. A monitor ends at its next wait.

std::atomic<bool> stopRequested { false };
volatile std::sig_atomic_t stopSignal = 0;

// A C function, as a signal handler is; of this file only.
extern "C"
{
    static void requestStop (int signalNumber)
    {
        stopSignal = signalNumber;
        stopRequested = true;
    }
}

/** Catches SIGINT and SIGTERM for as long as it lives. */
class ScopedStopSignals
{
public:
    ScopedStopSignals()
    {
        previousInterrupt = std::signal (SIGINT, requestStop);
        previousTerminate = std::signal (SIGTERM, requestStop);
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
    juce::ConsoleApplication::fail ("ordo: stopped: " + what, 128 + (int) stopSignal);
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
    // Quoted for a shell: inside double quotes, only these four are special.
    const auto quoted = [] (const juce::String& text)
    {
        juce::String escaped;
        for (const auto c : text)
            escaped << (juce::String ("\"\\$`").containsChar (c) ? "\\" : "") << juce::String::charToString (c);
        return "\"" + escaped + "\"";
    };

    juce::String command = "ordo upgrade --product " + juce::String (productId);

    if (arguments.has ("--server"))
    {
        command << " --server";
        if (arguments.option ("--server").isNotEmpty())
            command << " " << quoted (shownAddress (arguments.option ("--server")));
        if (arguments.has ("--entry"))
            command << " --entry " << arguments.option ("--entry");
    }
    else
    {
        command << " --file " << quoted (shownPath (file));
    }

    return command + " --port " + quoted (shown (upgradePort));
}

void monitorCommand (const Arguments& args)
{
    const CommandArguments arguments (args, { "--port", "--mode", "--file" });

    if (! arguments.positional.isEmpty())
        usageError ("'monitor' takes no file or name of its own: use --file or --port");

    const auto model = modelFor (arguments, "monitor");
    const auto map = model->getCurrentMap();
    const auto portName = arguments.has ("--port") ? arguments.option ("--port") : findDefaultDevice();

    if (portName.isEmpty() && ! arguments.has ("--port"))
        jobFailed (noUnitFound);

    if (! ordo::midiPorts().getInputNames().contains (portName))
        jobFailed ("there is no MIDI input \"" + shown (portName) + "\" ('ordo ports' lists the MIDI ports)");

    const ScopedStopSignals stopSignals;
    PortMonitor monitor;

    if (! monitor.open (portName))
        jobFailed (shown (portName) + ": could not open device");

    std::cerr << "ordo: monitoring \"" << shown (portName) << "\" with the " << modeKeyText (getMappingMode (map))
              << " mapping; Ctrl-C ends" << std::endl;

    // Ctrl-C and SIGTERM end the monitor even while nobody reads its output.
    if (standardOutput != nullptr)
        standardOutput->giveUpWaitingWhen (stopRequested);

    std::vector<PortMonitor::Arrival> arrivals;

    while (! stopRequested)
    {
        const auto open = monitor.take (arrivals, 100);

        for (const auto& arrival : arrivals)
        {
            if (stopRequested)
                break;

            if (arrival.dropped > 0)
                std::cout << "(" << arrival.dropped << (arrival.dropped == 1 ? " message" : " messages")
                          << " dropped: output could not keep up)\n";
            else
                std::cout << describeIncomingMessage (arrival.message, map) << "\n";
        }

        // What arrived together goes out together, as it came: a script
        // reads the lines through a pipe as they come, and a reader that has
        // gone ends the monitor.
        checkStandardOutput();

        if (! open)
            jobFailed ("the MIDI input \"" + shown (portName) + "\" closed: the unit was disconnected or switched off");
    }
}

void upgradeCommand (const Arguments& args)
{
    const CommandArguments arguments (args, { "--product", "--file", "--port", "--entry" }, { "--yes" },
                                      { "--server" });
    const auto confirmed = arguments.has ("--yes");

    if (! arguments.positional.isEmpty())
        usageError ("'upgrade' takes no file name of its own: use --file");

    if (arguments.has ("--file") == arguments.has ("--server"))
        usageError ("'upgrade' takes the image from --file FILE or from --server [URL]");

    if (arguments.has ("--entry") && ! arguments.has ("--server"))
        usageError ("'upgrade' takes --entry only with --server: it names an entry of the server's catalogue");

    const auto productId = productOption (arguments, "upgrade");
    const auto entry = entryOption (arguments);

    // A downloaded image lives in a temporary file until the upgrade is over.
    const juce::TemporaryFile downloaded (".bin");
    auto file = downloaded.getFile();

    if (arguments.has ("--server"))
    {
        downloadEntry (entry, productId, serverOption (arguments), file);
    }
    else
    {
        file = fileOption (arguments, "upgrade");

        if (! varo::firmwareFileMatchesProduct (productId, file.getFileName()))
            jobFailed ("Not the matching firmware! (" + shownPath (file.getFileName()) + " is not an image for a " +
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
            jobFailed ("there is no MIDI port \"" + shown (givenPort) +
                       "\": the device is not in firmware upgrade mode");
    }
    else if (const auto waiting = varo::listUpgradeModePorts(); ! waiting.isEmpty())
    {
        jobFailed ("a device is already in firmware upgrade mode, on the port \"" + shown (waiting[0]) +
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
                  << "Upgrade " << varo::productName (productId) << " on \""
                  << shown (finishing ? givenPort : runningPort) << "\" with " << shownPath (file.getFileName())
                  << "? [y/N] " << std::flush;

        // A question that did not reach the terminal cannot be answered.
        checkStandardOutput();

        std::string answer;
        std::getline (std::cin, answer);

        if (answer != "y" && answer != "Y" && answer != "yes")
            jobFailed ("cancelled; nothing was sent");
    }

    const ScopedStopSignals stopSignals;
    varo::UpgradeProcedure procedure;
    juce::String upgradePort = givenPort;

    if (! finishing)
    {
        if (! procedure.sendRequest (runningPort, productId))
            jobFailed (shown (runningPort) + ": could not open device");

        std::cout << "Waiting for the device to restart in firmware upgrade mode..." << std::endl;
        upgradePort = procedure.waitForNewUpgradePort (10000, &stopRequested);

        if (upgradePort.isEmpty())
        {
            // A device that restarts late must not be left in its loader, not
            // even when the user stopped the wait: the request has gone out.
            const auto late = procedure.resetLateDevice (3000);

            if (stopRequested)
                upgradeStopped (late.isNotEmpty() ? "the device was told to leave firmware upgrade mode"
                                                  : "nothing but the request was sent");

            jobFailed ("the device did not show a \"Varo firmware upgrade\" port within 10 seconds" +
                       juce::String (late.isNotEmpty() ? "; it showed one later and was told to reset" : ""));
        }
    }

    varo::UpgradeOutcome outcome;
    {
        TerminalUpgradeView view (productId);
        varo::MidiInputHandler handler (view);
        handler.loadFirmware (file);
        outcome = procedure.run (handler, upgradePort, &stopRequested);
    }

    // The procedure has sent the reset to this device whenever the run did
    // not end with it, and says whether the device answered.
    const auto& result = outcome.result;
    const auto message = result.getErrorMessage();
    const auto stillInLoader = "the device did not answer the reset: it is still in firmware upgrade mode. To finish "
                               "its upgrade, run:\n  " +
                               finishingCommand (arguments, productId, file, upgradePort);

    if (message == varo::UpgradeText::stoppedAndReset)
        upgradeStopped ("the upgrade did not finish; the device answered the reset and is back in its running "
                        "mode. Run the same command again to upgrade it");

    if (message == varo::UpgradeText::stoppedInLoader)
        upgradeStopped ("the upgrade did not finish, and " + stillInLoader);

    if (outcome.stopped && result.wasOk())
        upgradeStopped ("the firmware was written whole before the stop took effect; the device answered the reset "
                        "and is back in its running mode");

    if (result.failed())
    {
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

    std::cout << "Your firmware has been upgraded!" << std::endl;
}

//==============================================================================
using CommandFunction = void (*) (const Arguments&);

/** The commands: their descriptions, which juce's ConsoleApplication prints
    as help, and the functions that run them with the words as typed.
*/
struct Commands
{
    struct Description
    {
        juce::String word, usage, summary, details;
    };

    void add (const Description& description, CommandFunction function)
    {
        functions[description.word] = function;
        app.addCommand ({ description.word, description.usage, description.summary, description.details, nullptr });
    }

    const juce::ConsoleApplication::Command* find (const juce::String& word) const
    {
        for (const auto& command : app.getCommands())
            if (command.commandOption == word)
                return &command;

        return nullptr;
    }

    juce::ConsoleApplication app;
    std::map<juce::String, CommandFunction> functions;
};

Commands makeCommands()
{
    Commands commands;
    const auto settingsFile = shownPath (varo::getUserSettingsFile());

    commands.add ({ "show", "show [--mode KEY]", "Prints the factory mapping of a mode, one control per line",
                    "Prints the factory mapping of a mode: 108 lines, one per control in id order,\n"
                    "with tab-separated columns: id, kind, type (note, cc, pitch or program),\n"
                    "channel, number, and the text the editor shows for the control.\n"
                    "\n"
                    "  --mode KEY   the mode: " +
                        editableModeKeys() + " (default: mackie)" },
                  showCommand);

    commands.add ({ "export", "export --mode KEY FILE", "Writes the factory mapping of a mode as a mapping file",
                    "Writes the factory mapping of a mode to FILE as a mapping file (.ordo) that\n"
                    "the editor's Load File reads. An existing FILE is replaced whole (a symbolic\n"
                    "link stays a link to the new file); a FIFO or a device, /dev/stdout among\n"
                    "them, is written into; a folder or a socket is refused.\n"
                    "\n"
                    "  --mode KEY   the mode: " +
                        editableModeKeys() },
                  exportCommand);

    commands.add ({ "identify", "identify NAME...", "Recognises the product behind MIDI port names",
                    "Prints one line per port NAME: the product id, a tab, and the product name.\n"
                    "A name that is not recognised gives 2000 and Unknown." },
                  identifyCommand);

    commands.add ({ "ports", "ports", "Lists the MIDI ports",
                    "Prints one line per MIDI port: 'in' or 'out', a tab, the port's name, a tab,\n"
                    "and the product id its name stands for (2000 when it stands for none).\n"
                    "The operating system's ports come first, then the virtual ports of\n"
                    "simulated devices such as mira-sim. A second port of the same name (two\n"
                    "identical units) is listed as NAME (2), a third as NAME (3), and --port\n"
                    "reaches each by that name." },
                  portsCommand);

    commands.add ({ "stream", "stream [--mode KEY | --file FILE] [--device-id N]",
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
                        "  --device-id N    the product id of the unit, 0 to 16383 (default: 79)" },
                  streamCommand);

    commands.add ({ "send", "send [--mode KEY | --file FILE] [--port NAME]",
                    "Sends a mapping to the unit, as Send Data does",
                    "Sends the mapping to the unit over its MIDI port and prints Done!, or why it\n"
                    "could not (exit 1). 'ordo ports' lists the MIDI ports.\n"
                    "\n"
                    "  --mode KEY    the factory mapping of a mode: " +
                        editableModeKeys() +
                        "\n"
                        "                (default: mackie)\n"
                        "  --file FILE   a mapping file instead\n"
                        "  --port NAME   the MIDI output to use (default: the first MiraPro or\n"
                        "                MiraEx port found)" },
                  sendCommand);

    commands.add ({ "validate", "validate FILE", "Checks a mapping file as Load File does",
                    "Loads FILE as the editor's Load File would and prints 'ok', a tab and the\n"
                    "mapping's mode, or FILE and why it cannot be loaded (exit 1)." },
                  validateCommand);

    commands.add ({ "lint", "lint FILE", "Lists controls of a mapping file that send the same message",
                    "Loads FILE as the editor's Load File would and prints one line for each\n"
                    "message that more than one control sends: the message, then the controls'\n"
                    "ids (\"cc, channel 1, number 7: controls 12, 13\"). Pitch bends have no\n"
                    "number: two pitch controls on one channel send the same message.\n"
                    "Exits with 1 when there is any such message, 0 when there is none." },
                  lintCommand);

    commands.add ({ "diff", "diff FILE1 (FILE2 | --mode KEY)",
                    "Lists the controls whose message differs between two mappings",
                    "Loads FILE1 and FILE2 as the editor's Load File would (or FILE1 and the\n"
                    "factory mapping of a mode) and prints one line for each control that sends\n"
                    "another message in the second: its id, its kind, then the message of each\n"
                    "(\"control 12 (button): note, channel 1, number 60 -> cc, channel 1, number 7\").\n"
                    "Type, channel and number count; a pitch bend has no number. The mappings'\n"
                    "modes and names do not count.\n"
                    "Exits with 0 when no control differs, 1 when any does (or a file cannot be\n"
                    "loaded, with the reason on standard error).\n"
                    "\n"
                    "  --mode KEY   compare FILE1 with the factory mapping of a mode: " +
                        editableModeKeys() },
                  diffCommand);

    commands.add ({ "monitor", "monitor [--port NAME] [--mode KEY | --file FILE]",
                    "Shows the messages the unit sends, with the controls that send them",
                    "Opens the unit's MIDI input and prints one line for each message that\n"
                    "arrives, as it arrives, until Ctrl-C or SIGTERM (exit 0) or until the input\n"
                    "closes (exit 1): the message, its value, then the controls of the mapping\n"
                    "that send it, or 'no control':\n"
                    "  note, channel 1, number 60, velocity 127: control 59\n"
                    "  cc, channel 1, number 16, value 65: control 91\n"
                    "  program, channel 2, number 5: control 4\n"
                    "  pitch, channel 1, value 8192: control 100\n"
                    "A note's value is its velocity ('(note off)' after a Note Off; a Note On\n"
                    "of velocity 0 is shown as such), a bend's its position, 0 to 16383. A message\n"
                    "that no control can send (System Exclusive, clock, aftertouch ...) is shown\n"
                    "as upper-case hex bytes, the first 16 of a longer one followed by\n"
                    "'... (N bytes)', then ': no control'.\n"
                    "When messages come faster than the output takes them, the monitor keeps up to\n"
                    "10000 waiting and drops the rest, with a line where they are missing:\n"
                    "  (N messages dropped: output could not keep up)\n"
                    "\n"
                    "  --port NAME   the MIDI input to open (default: the input of the port\n"
                    "                'ordo send' would use, the first MiraPro or MiraEx found)\n"
                    "  --mode KEY    the mapping the unit holds: the factory mapping of a mode,\n"
                    "                " +
                        editableModeKeys() +
                        " (default: mackie)\n"
                        "  --file FILE   a mapping file instead, checked as Load File checks it" },
                  monitorCommand);

    commands.add ({ "request", "request --product ID", "Prints the upgrade-mode request for a product",
                    "Prints the messages that ask a running device to restart in its firmware\n"
                    "upgrade mode, as they are sent (both repetitions), one per line, as\n"
                    "upper-case hex bytes.\n"
                    "\n"
                    "  --product ID   the product id, 0 to 16383 (79 MiraPro, 89 MiraEx, ...; see\n"
                    "                 'ordo identify')" },
                  requestCommand);

    commands.add ({ "blocks", "blocks --product ID --file FILE",
                    "Prints the loader messages of a firmware upgrade, without sending",
                    "Prints every message a firmware upgrade sends to the device's loader when\n"
                    "every block is answered: connect, erase, each 512-byte packet and reset, one\n"
                    "message per line, as upper-case hex bytes. An image the upgrade would refuse\n"
                    "(smaller than 512 or at least 63,488 bytes) is refused (exit 1).\n"
                    "\n"
                    "  --product ID   the product id, 0 to 16383\n"
                    "  --file FILE    the firmware image (*.bin)" },
                  blocksCommand);

    commands.add ({ "catalogue", "catalogue --product ID [--server [URL]]",
                    "Lists the firmware the firmware server offers for a product",
                    "Fetches the firmware catalogue and prints the entries for the product, one per\n"
                    "line: name, a tab, version, a tab, and the image's address. What the server\n"
                    "wrote is shown with every control character as '?', names and versions cut\n"
                    "to 120 characters.\n"
                    "\n"
                    "  --product ID     the product id, 0 to 16383\n"
                    "  --server [URL]   the firmware server; https, or http to this computer only.\n"
                    "                   Without URL, or without --server, the server named by\n"
                    "                   the firmware-server line of " +
                        settingsFile },
                  catalogueCommand);

    commands.add ({ "fetch", "fetch --product ID [--entry N] --out FILE [--server [URL]]",
                    "Downloads a firmware image from the firmware server",
                    "Downloads entry N (counted from 1, as 'ordo catalogue' lists them) into FILE.\n"
                    "Only a whole image is taken, never a web page or a part; an image the upgrade\n"
                    "would refuse for its size is refused (exit 1). FILE is replaced only by an\n"
                    "image that passed every check: a failed fetch leaves it as it was. A symbolic\n"
                    "link stays a link to the new image; a FIFO or a device is written into; a\n"
                    "folder or a socket is refused before the server is asked.\n"
                    "\n"
                    "  --product ID     the product id, 0 to 16383\n"
                    "  --entry N        the catalogue entry, from 1 (default: 1, the first)\n"
                    "  --out FILE       where to write the image\n"
                    "  --server [URL]   the firmware server, as for 'catalogue'" },
                  fetchCommand);

    commands.add ({ "upgrade", "upgrade --product ID (--file FILE | --server [URL] [--entry N]) [--port NAME] [--yes]",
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
                        settingsFile +
                        "\n"
                        "  --entry N        the catalogue entry to take, from 1 (default: 1, the first)\n"
                        "  --port NAME      the device's running MIDI port (default: the first port\n"
                        "                   whose name stands for the product); or the port of a\n"
                        "                   device already in firmware upgrade mode, to finish an\n"
                        "                   interrupted upgrade without a new request\n"
                        "  --yes            do not ask before starting" },
                  upgradeCommand);

    commands.add ({ "help", "help [COMMAND]", "Describes the commands, or one command and its options",
                    "Without COMMAND, lists every command, as 'ordo' alone does; with COMMAND,\n"
                    "describes it and its options. 'ordo COMMAND --help' does the same.\n"
                    "'ordo --version' prints the version.\n"
                    "\n"
                    "In every command, the words after '--' are files or names, even those that\n"
                    "start with '-': ordo validate -- -old.ordo" },
                  nullptr);

    return commands;
}

void printOverview (const juce::ConsoleApplication& app, const juce::ArgumentList& invocation)
{
    std::cout << "ordo: the MiraPro/MiraEx mapping editor's jobs on the command line\n\n"
              << "Commands:\n";
    app.printCommandList (invocation);
    std::cout << "Run 'ordo COMMAND --help' for the options of one command." << std::endl;
}

/** Whether the command's words ask for its help; words after "--" are
    operands.
*/
bool asksForHelp (const Arguments& args)
{
    for (const auto& word : args)
    {
        if (word == "--")
            return false;

        if (word == "--help" || word == "-h")
            return true;
    }

    return false;
}

int runCommand (const Commands& commands, const juce::ArgumentList& invocation, const Arguments& args)
{
    const auto& app = commands.app;

    if (args.isEmpty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h")
    {
        if (args.size() < 2)
        {
            printOverview (app, invocation);
            return 0;
        }

        if (auto* command = commands.find (args[1]))
        {
            app.printCommandDetails (invocation, *command);
            return 0;
        }

        usageError ("unknown command '" + shown (args[1]) + "'");
    }

    if (args[0] == "--version")
    {
        if (args.size() > 1)
            usageError ("'--version' takes no arguments");

        // One line, program and version, as help2man and packaging scripts expect.
        std::cout << "ordo " << ORDO_VERSION << std::endl;
        return 0;
    }

    auto* command = commands.find (args[0]);

    if (command == nullptr)
        usageError ("unknown command '" + shown (args[0]) + "'");

    if (asksForHelp (args))
    {
        app.printCommandDetails (invocation, *command);
        return 0;
    }

    commands.functions.at (command->commandOption) (args);
    return commandExitCode;
}
} // namespace

int run (int argc, const char* const* argv)
{
    StandardOutput output;
    standardOutput = &output;

    // The words as the shell passed them: juce::ArgumentList would trim and
    // unquote them, so that " a.ordo " or "\"a.ordo\"" named another file.
    Arguments args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Only the program's name: the help lines start with it.
    const juce::ArgumentList invocation (argc > 0 ? juce::String::fromUTF8 (argv[0]) : juce::String ("ordo"),
                                         juce::StringArray());
    const auto commands = makeCommands();

    auto exitCode =
        juce::ConsoleApplication::invokeCatchingFailures ([&] { return runCommand (commands, invocation, args); });

    if (const auto reason = standardOutput->flush(); reason.isNotEmpty() && ! outputFailureReported)
    {
        std::cerr << "ordo: " << outputFailure (reason) << std::endl;
        exitCode = juce::jmax (exitCode, exitFailure);
    }

    standardOutput = nullptr;
    return exitCode;
}
} // namespace ordo::cli

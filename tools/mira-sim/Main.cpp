/*
 * Reads the command line into Options, picks the transport that carries the unit's port and hands
 * both to runSimulatedUnit. parseOptions works in two passes: the first gathers the arguments as
 * text, the second checks the values and fills UnitSettings, so options that depend on each other
 * may come in either order. main answers a wrong command line, --help and --version itself;
 * otherwise runUnit builds the transport and its result becomes the exit status. Where virtual
 * MIDI ports are not available, a second runUnit with the same signature just reports that.
 */
#include "SequencerUnitPort.h"
#include "SimulatedUnit.h"
#include "UsbUnitPort.h"
#include "VirtualUnitPort.h"

#include "io/PlainDecimal.h"
#include "platform/VirtualMidiPorts.h"
#include "upgrader/ProductId.h"
#include "vocabulary/Vocabulary.h"

#include <OrdoVersion.h>

#include <iostream>

/*  mira-sim: a simulated MiraPro or MiraEx unit. It publishes a virtual MIDI
    port, decodes every mapping transfer that arrives on it and prints what it
    received; asked to, it restarts into its loader and takes a firmware
    upgrade (SimulatedUnit). This file reads the command line.
*/
namespace
{
// Used only where the system has no virtual ports.
[[maybe_unused]] constexpr int exitFailure = 1;
// Returned for a command line that parseOptions refuses; a transport that cannot be made ends with
// exitFailure instead.
constexpr int exitUsage = 2;

// Must be an id in simulatedProducts, or a start without --product would be refused as not
// simulated.
constexpr int defaultProduct = 79;
// The counter travels as one byte of the loader block, so no packet can carry a larger one.
constexpr int largestPacketCounter = 255;

/** The products this simulator can be, with the port name each publishes. */
struct SimulatedProduct
{
    // Compared with the number given to --product.
    int id;
    // The name used unless --name replaces it.
    const char* portName;
};

// The help text and the error for an unknown product spell these ids out, so a new entry has to be
// added there too.
constexpr SimulatedProduct simulatedProducts[] = { { 79, "Mira Pro" }, { 89, "Mira Ex" } };

// Printed as it stands. The names, defaults and ranges in it are written by hand and not taken
// from the constants, so a change to valueOptions, to a limit such as largestFlood or to a default
// has to be repeated here.
const char* const helpText =
    R"(mira-sim: a simulated MiraPro or MiraEx unit, for trying Ordo without the hardware.

It publishes a virtual MIDI port that Ordo lists and opens like the unit's own
port, takes every mapping transfer sent to it (the editor's "Send Data", or
'ordo send'), checks it message by message as the unit does and reports what it
received. Other MIDI sent to the port between transfers is ignored.

It also takes firmware upgrades as the unit does. The upgrade-mode request of
its family (F0 1D 03 00 4F 00 7F 7F F7, or the short form ending 55 7F F7; the
same for both units) makes it restart into its loader: its port goes away and,
after the upgrade delay, the port "Varo firmware upgrade" appears. There it
takes the loader's blocks (connect, erase, firmware packets, reset; every byte
as a Note On 9F h l), checks each one (header, command, length, checksum, packet
counters 0, 1, 2 ... after the connect block) and answers each good block with
Note On 9F, the block's command, 00. A block that breaks the protocol is
dropped and never answered. The reset block is answered too; then the unit
leaves upgrade mode and publishes its own port again.

On Linux it can be reached as a unit on a cable is, instead of by a virtual
port:
  --alsa   a client of the ALSA sequencer named NAME (the port's name), with
           one port "NAME MIDI 1" that is both an input and an output, as a
           USB unit shows. What the unit sends goes to the port's
           subscribers, as from a USB unit: a program that reads the port
           subscribes to it; one that only writes to it hears nothing back.
  --usb    a USB MIDI device of the machine: a gadget in configfs (maker
           "Varo", product string NAME) plugged into the first USB device
           controller (/sys/class/udc), which Linux's USB MIDI driver finds as
           it finds the unit (client "NAME", port "NAME MIDI 1"). The unit
           reads and writes the gadget's raw MIDI device (card "MiraSim") as
           its firmware would. Needs root, configfs mounted on
           /sys/kernel/config and the modules libcomposite, usb_f_midi, a
           controller (dummy_hcd) and, to find it, snd-usb-audio; the
           gadget is removed when mira-sim stops.
In both, the upgrade-mode request makes the unit leave (the client closes, or
the device is unplugged) and come back as "Varo firmware upgrade" after the
upgrade delay; the reset brings it back under NAME.

Usage: mira-sim [OPTION]...

Options:
  --product ID  The unit to be: 79 for a MiraPro, publishing the port
                "Mira Pro" (the default), or 89 for a MiraEx ("Mira Ex").
  --name NAME   Publish the port under NAME instead.
  --alsa        Be a client of the ALSA sequencer (see above).
  --usb         Be a USB MIDI device of the machine (see above).
  --port-name PORT
                With --alsa: name the running client's port PORT instead of
                "NAME MIDI 1" (the loader's port keeps its name), as other
                drivers name a unit's port.
  --slow-reader MS
                With --alsa: read one event every MS milliseconds (1 to
                3600000), so that the kernel's queue towards the unit fills
                and a fast sender is refused (EAGAIN). After such a refusal
                the kernel drops all it still held for the unit when the
                unit next reads; mira-sim says so on standard error.
  --mode KEY    The mode the unit starts in: mackie (the default), logic,
                pro-tools or user-defined. Its controls send that mode's
                factory messages until a transfer brings a mapping.
  --dump FILE   After every complete transfer, write the received mapping to
                FILE as a mapping file (*.ordo), replacing the last one. The
                file is written before the transfer's line is printed.
  --upgrade-delay MS
                How long the restart into upgrade mode takes, from the removal
                of the port to the upgrade port's appearance (default 1000).
  --dump-firmware FILE
                On the reset block, write the firmware received since the last
                connect block to FILE (the packets' 512 bytes each, in order),
                replacing the last one. The file is written before the
                "firmware received" line is printed.
  --answer-delay MS
                Answer each block MS milliseconds after its last byte
                (default 0: at once).
  --no-answer BLOCK
                Take the block but leave it unanswered: connect, erase, reset,
                or packet:N for the packet with counter N. Give the option
                again, or several blocks separated by commas, for more.
  --vanish-after-packet N
                After taking the packet with counter N, remove the upgrade port
                without answering, as a unit that is unplugged; it stays away
                until mira-sim is stopped.
  --stop-reading-after-packet N
                After taking and answering the packet with counter N, stop
                reading the upgrade port and answer nothing more, as a unit
                that froze: what the other side sends piles up until its
                buffer is full.
  --help        Show this text.
  --version     Show the version.
Options take their value as "--name NAME" or "--name=NAME".

A hand on the unit: standard input takes commands for its controls, one a
line. Each makes the control send, on the unit's port, the message that the
mapping the unit holds gives it: the start mode's factory mapping until a
transfer arrives whole, then the mapping of the last such transfer.
  press ID         push the control ID (1 to 108) and let it go
  move ID VALUE    set the control ID to VALUE
  flood N          send N messages (1 to 100000000) as fast as the port takes
                   them: the presses of controls 1 to 108 in turn, over again;
                   one line "sent: flood of N messages" at the end, none for
                   each message. Messages that a program on the port does not
                   read in time are dropped for that program, whole.
What a control sends, by the type of its message:
  note      press: Note On of velocity 127, then Note On of velocity 0 (the
            release as Mackie-protocol units send it); move: one Note On
            with VALUE (0-127) as its velocity
  cc        press: value 127, then value 0; move: VALUE (0-127)
  program   press: the Program Change of its number; move is refused, a
            program change carries no value
  pitch     press: 16383 (the top), then 0; move: VALUE as the bend's 14-bit
            position (0-16383, 8192 the middle)
A line that is no command, a control outside 1-108 or a value out of range
gets one line on standard error ("mira-sim: LINE: why") and the unit goes on;
so does any command while the unit is in firmware upgrade mode, where its
controls send nothing. The end of standard input ends nothing.

Output, on standard output, each line as soon as it happens:
  mira-sim: port "NAME" ready at PLACE
      when the port can be opened, at the start and after each upgrade; PLACE
      is its socket file, "sequencer port CLIENT:PORT "NAME MIDI 1"" with
      --alsa, or "USB gadget on CONTROLLER, raw MIDI hw:CARD,0" with --usb
      (there the machine's USB MIDI driver finds the device a moment later).
  mira-sim: port "NAME": N connections
      whenever a program opens or closes the port (with --alsa: subscribes
      to it or unsubscribes; with --usb never, the device cannot tell): once
      the count went up, what the controls send reaches that program too.
  sent: control ID: BYTES
      for each message a hand command sent, as upper-case hex bytes.
  sent: flood of N messages
      when a flood has gone out.
  transfer: mode MODE, unit id ID, span S ms, smallest gap G ms, median gap M ms, N messages
      after each transfer that arrived whole with every message in place.
      MODE is the mode's key ("mackie", "logic", "pro-tools", "user-defined")
      and ID the unit id of the mode-select message; the span runs from the
      first opening note to the closing note; the gaps are the pauses that
      followed each opening note and each type and number message, as they
      arrived here (the sender waits at least 2 ms after each).
  transfer incomplete: ...
      the same fields for a transfer that broke the protocol, broke off
      (another transfer began, the upgrade-mode request came, or nothing came
      for a second) or was still running when mira-sim stopped; "unknown"
      where a value never arrived.
  error: message K: expected WHAT, got WHAT
      after its transfer's line, one per protocol error; K counts the
      messages of the transfer from 1.
  mira-sim: upgrade mode requested
      when the upgrade-mode request came; the port is gone.
  mira-sim: port "Varo firmware upgrade" ready at PATH
      when the loader's port can be opened.
  loader: connect
  loader: erase code CODE
  loader: packet N
  loader: reset
      for each good block, as it is taken; CODE is the erase code in hex, N
      the packet counter.
  error: message K (block byte B): expected WHAT, got WHAT
      for a message that breaks the loader protocol; K counts the messages
      received in upgrade mode from 1, B the bytes of the block from 0. The
      block is dropped, and what follows up to the next header is skipped.
  mira-sim: firmware received, N bytes
      after the reset block was answered (or not, with --no-answer reset),
      just before the upgrade port goes and the unit's own port comes back.
  mira-sim: unplugged after packet N
      with --vanish-after-packet, when the upgrade port is gone.
  mira-sim: stopped reading after packet N
      with --stop-reading-after-packet, when the unit froze.

The virtual ports live in the virtual-ports folder, $XDG_RUNTIME_DIR/ordo-midi
(or /tmp/ordo-midi-UID without XDG_RUNTIME_DIR). mira-sim runs until it is
interrupted (Ctrl+C) or terminated, then removes its port (closes its
sequencer client, unplugs and removes its gadget).

Exit status: 0 when stopped, 1 when a port could not be published (no
sequencer, no configfs, modules or controller for the gadget), 2 for a wrong
command line.
)";

/** What carries the unit's port. */
enum class Transport
{
    // Also stands for "no transport option seen yet": parseOptions compares with it to notice a
    // second one.
    virtualPort,
    // The one transport that --slow-reader and --port-name are accepted with.
    sequencer,
    // Made by a factory that can fail, unlike the other two, which runUnit constructs directly.
    usb
};

// What parseOptions found. With help or version set, the other fields may be unfilled or
// unchecked, so those two have to be looked at first.
struct Options
{
    // Passed on to runSimulatedUnit; options that were not given leave the defaults of
    // UnitSettings in place, apart from the product and the port name, which parseOptions sets
    // itself.
    UnitSettings unit;
    Transport transport = Transport::virtualPort;
    // 0 when --slow-reader was not given; the option itself refuses 0, so the two cannot be
    // confused.
    int slowReaderMs = 0;
    // Empty when --port-name was not given; the transport then keeps its own name for the port.
    juce::String sequencerPortName;
    bool help = false;
    bool version = false;
};

// The options that take a value. One that is missing here is refused as unknown before its value
// is read, so a new option needs an entry here as well as its check in the second half of
// parseOptions. The plain switches (--help, --version, --alsa, --usb) are matched earlier and do
// not belong in the list.
const juce::StringArray valueOptions { "--product",
                                       "--name",
                                       "--mode",
                                       "--dump",
                                       "--upgrade-delay",
                                       "--dump-firmware",
                                       "--answer-delay",
                                       "--no-answer",
                                       "--vanish-after-packet",
                                       "--stop-reading-after-packet",
                                       "--slow-reader",
                                       "--port-name" };

/** The one option that may be given more than once. */
const juce::String repeatableOption = "--no-answer";

/** A whole number from 0 to largest; false when the text is none. */
bool parseNumber (const juce::String& text, int largest, int& number)
{
    // Text that is no number and a number above largest end the same way, so the callers name the
    // permitted range in their errors. On failure number keeps its old value, which for a setting
    // is its default.
    const auto value = ordo::readPlainDecimal (text, largest);

    if (! value.has_value())
        return false;

    number = *value;
    return true;
}

/** The blocks of --no-answer, comma-separated; false, with the reason in
    error, for one that is none.
*/
bool parseSilentBlocks (const juce::String& list, UnitSettings& unit, juce::String& error)
{
    // Results are added to unit, so several lists build on each other. A doubled comma, as in
    // "connect,,erase", leaves an empty item, which is refused like a misspelt one. Blocks ahead
    // of a bad item are already marked by then; that has no effect, since main stops on the error.
    for (const auto& item : juce::StringArray::fromTokens (list, ",", {}))
    {
        // Allows a quoted list with blanks after the commas, such as "connect, packet:3".
        const auto block = item.trim();
        int counter = 0;

        // The names are matched exactly. For a packet the text after the colon has to be a counter
        // before it is inserted: "packet:12" adds 12, while "packet:256" and "packet:" end in the
        // error below.
        if (block == "connect")
            unit.silentConnect = true;
        else if (block == "erase")
            unit.silentErase = true;
        else if (block == "reset")
            unit.silentReset = true;
        else if (block.startsWith ("packet:") &&
                 parseNumber (block.fromFirstOccurrenceOf (":", false, false), largestPacketCounter, counter))
            unit.silentPackets.insert (counter);
        else
        {
            error = "'" + block + "' is no block for --no-answer: the blocks are connect, erase, reset and packet:N " +
                    "(N from 0 to 255)";
            return false;
        }
    }

    return true;
}

/** Reads the command line; false, with the reason in error, when it is wrong. */
bool parseOptions (const juce::ArgumentList& args, Options& options, juce::String& error)
{
    // Holds one text per option name, and setting a name again replaces the text. Repeated
    // --no-answer values would be lost that way, hence the separate list.
    juce::StringPairArray values;
    juce::StringArray silentBlocks;

    // JUCE keeps the program's name apart from the arguments, so index 0 is the first real one.
    // The index also moves inside the loop when an option takes the next argument as its value.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& text = args[i].text;

        if (text == "--help" || text == "-h")
        {
            // Reading goes on after this, so a later unknown option still makes the command line
            // wrong, even next to --help.
            options.help = true;
            continue;
        }

        if (text == "--version")
        {
            options.version = true;
            continue;
        }

        // Only the bare words match. "--alsa=1" gets past this test and is then refused as an
        // unknown option, because --alsa takes no value.
        if (text == "--alsa" || text == "--usb")
        {
            const auto transport = text == "--alsa" ? Transport::sequencer : Transport::usb;

            // Any value but virtualPort means that one of the two switches came before: "--alsa
            // --alsa" is reported as given twice, "--alsa --usb" as excluding each other.
            if (options.transport != Transport::virtualPort)
            {
                error = options.transport == transport
                            ? "option '" + text + "' given twice"
                            : juce::String ("options '--alsa' and '--usb' exclude each other");
                return false;
            }

            options.transport = transport;
            continue;
        }

        // Text without "=" comes back whole, so both "--name=X" and "--name X" give "--name" here.
        const auto name = text.upToFirstOccurrenceOf ("=", false, false);

        // Checked before a value is looked for, so an unknown option never swallows the argument
        // after it.
        if (! valueOptions.contains (name))
        {
            // A leading dash separates a mistyped option from a stray word: "--nmae=X" is reported
            // by its name alone, "X" as an unexpected argument.
            error = text.startsWith ("-") ? "unknown option '" + name + "'" : "unexpected argument '" + text + "'";
            return false;
        }

        // A second value would silently replace the first, so it is refused for options other than
        // --no-answer.
        if (values.containsKey (name) && name != repeatableOption)
        {
            error = "option '" + name + "' given twice";
            return false;
        }

        juce::String value;

        if (text.containsChar ('='))
        {
            // Cut at the first "=", so the value may contain more of them: "--name=A=B" gives
            // "A=B".
            value = text.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (i + 1 < args.size())
        {
            // The next argument is taken whatever it looks like, so "--name --alsa" names the port
            // "--alsa". Moving the index keeps the loop from reading it again as an option.
            value = args[++i].text;
        }

        // Catches "--name=", an empty argument and an option that ends the command line, which all
        // arrive here without text.
        if (value.isEmpty())
        {
            error = "option '" + name + "' needs a value";
            return false;
        }

        values.set (name, value);

        if (name == repeatableOption)
            silentBlocks.add (value);
    }

    // The values are not checked when only a text is to be printed: "--help --product 5" shows the
    // help. The unit's settings stay unfilled in that case.
    if (options.help || options.version)
        return true;

    auto& unit = options.unit;
    // Set first, so the lookup below treats a missing --product like one that names the default.
    unit.product = defaultProduct;

    if (values.containsKey ("--product"))
    {
        const auto text = values["--product"];
        // The limit is far above the simulated ids, so that a real number such as 80 gets past
        // this point and is answered with "is not simulated" rather than "is no product id". It
        // still fits an int.
        const auto product = ordo::readPlainDecimal (text, 999'999'999);

        if (! product.has_value())
        {
            error = "'" + text + "' is no product id";
            return false;
        }

        unit.product = *product;
    }

    // The table serves as the check too: a port name that is still empty after the loop means that
    // no entry has this id.
    for (const auto& product : simulatedProducts)
        if (product.id == unit.product)
            unit.portName = product.portName;

    // Has to come before --name is applied; a name given there would fill the port name and let an
    // unknown product through.
    if (unit.portName.isEmpty())
    {
        error = "product " + juce::String (unit.product) + " (" + varo::productName (unit.product) +
                ") is not simulated; the products are 79 (MiraPro) and 89 (MiraEx)";
        return false;
    }

    // Replaces the product's port name but leaves the product id alone, so "--product 89 --name X"
    // is still a MiraEx.
    if (values.containsKey ("--name"))
        unit.portName = values["--name"];

    if (values.containsKey ("--mode"))
    {
        // Exact key texts only: a typo must not start the unit in "mackie".
        unit.startMode = -1;

        // A key that matches none of the editable modes leaves -1 in place, which the test after
        // the loop reads as an unknown mode.
        for (int mode = 0; mode < numEditableModes; ++mode)
            if (modeKeyText (mode) == values["--mode"])
                unit.startMode = mode;

        if (unit.startMode < 0)
        {
            error = "'" + values["--mode"] + "' is no mode: the modes are mackie, logic, pro-tools and user-defined";
            return false;
        }
    }

    // Relative paths are resolved here, once, against the folder mira-sim was started in; an
    // absolute path is taken as it is.
    const auto folder = juce::File::getCurrentWorkingDirectory();

    if (values.containsKey ("--dump"))
        unit.mappingDumpFile = folder.getChildFile (values["--dump"]);

    if (values.containsKey ("--dump-firmware"))
        unit.firmwareDumpFile = folder.getChildFile (values["--dump-firmware"]);

    // Both delays share one range and one error text, so each option is paired with a pointer to
    // the setting it fills. Unlike the interval of --slow-reader, 0 is accepted.
    for (const auto& [option, milliseconds] :
         { std::pair { "--upgrade-delay", &unit.upgradeDelayMs }, std::pair { "--answer-delay", &unit.answerDelayMs } })
    {
        // The limit of 3600000 ms is one hour. Without the option the parse is not tried and the
        // setting keeps its default.
        if (values.containsKey (option) && ! parseNumber (values[option], 3600000, *milliseconds))
        {
            error = "'" + values[option] + "' is no delay for " + option + " (0 to 3600000 ms)";
            return false;
        }
    }

    // 0 is a proper value here: it names the first packet after a connect block.
    if (values.containsKey ("--vanish-after-packet") &&
        ! parseNumber (values["--vanish-after-packet"], largestPacketCounter, unit.vanishAfterPacket))
    {
        error = "'" + values["--vanish-after-packet"] + "' is no packet counter for --vanish-after-packet (0 to 255)";
        return false;
    }

    // Independent of --vanish-after-packet; both may be given, and neither is checked against the
    // other.
    if (values.containsKey ("--stop-reading-after-packet") &&
        ! parseNumber (values["--stop-reading-after-packet"], largestPacketCounter, unit.stopReadingAfterPacket))
    {
        error = "'" + values["--stop-reading-after-packet"] +
                "' is no packet counter for --stop-reading-after-packet (0 to 255)";
        return false;
    }

    if (values.containsKey ("--slow-reader"))
    {
        // Tested after the whole command line has been read, so "--slow-reader 5 --alsa" works as
        // well as the other order.
        if (options.transport != Transport::sequencer)
        {
            error = "option '--slow-reader' needs '--alsa'";
            return false;
        }

        // parseNumber lets 0 through, and 0 in slowReaderMs means that the option is absent, so it
        // is refused separately.
        if (! parseNumber (values["--slow-reader"], 3600000, options.slowReaderMs) || options.slowReaderMs == 0)
        {
            error = "'" + values["--slow-reader"] + "' is no interval for --slow-reader (1 to 3600000 ms)";
            return false;
        }
    }

    if (values.containsKey ("--port-name"))
    {
        // The name is handed to the sequencer transport alone, so with another transport it would
        // have no effect; an error tells the user so.
        if (options.transport != Transport::sequencer)
        {
            error = "option '--port-name' needs '--alsa'";
            return false;
        }

        options.sequencerPortName = values["--port-name"];
    }

    // Each use of --no-answer may itself be a list: "--no-answer connect --no-answer
    // erase,packet:2" silences three blocks. parseSilentBlocks has written the error when it
    // returns false.
    for (const auto& list : silentBlocks)
        if (! parseSilentBlocks (list, unit, error))
            return false;

    return true;
}
} // namespace

#if ORDO_HAS_VIRTUAL_MIDI_PORTS

namespace
{
// Builds the chosen transport and runs the unit on it. The transport belongs to this function and
// is destroyed after runSimulatedUnit has returned, so the reference passed on stays valid for the
// whole run.
int runUnit (const Options& options)
{
    std::unique_ptr<UnitPortTransport> transport;
    // Filled by a case that ends without a transport, and printed below.
    juce::String error;

    switch (options.transport)
    {
        case Transport::virtualPort: transport = std::make_unique<VirtualUnitPortTransport>(); break;
#if defined(__linux__)
        case Transport::sequencer:
        {
            // Kept under its own type for now, because renamePortOf is called on it before it
            // becomes a plain UnitPortTransport.
            auto sequencer = std::make_unique<SequencerUnitPortTransport> (options.slowReaderMs);

            // Only the unit's own name is mapped, in its final form after --name; the loader's
            // port goes by another name and is not affected.
            if (options.sequencerPortName.isNotEmpty())
                sequencer->renamePortOf (options.unit.portName, options.sequencerPortName);

            transport = std::move (sequencer);
            break;
        }
        // create puts its reason in error when it returns null, and the check after the switch
        // reports it.
        case Transport::usb: transport = UsbUnitPortTransport::create (error); break;
#else
        // Elsewhere the two options still parse, so the user learns that the system is the
        // obstacle rather than the spelling. The transport stays null and the run ends with
        // exitFailure.
        case Transport::sequencer:
        case Transport::usb: error = "the ALSA sequencer and USB gadgets are Linux's"; break;
#endif
    }

    // One exit for each way of ending up without a transport, be it a failed gadget or an
    // unsupported system.
    if (transport == nullptr)
    {
        std::cerr << "mira-sim: " << error << std::endl;
        return exitFailure;
    }

    return runSimulatedUnit (options.unit, *transport);
}
} // namespace

#else

namespace
{
// Takes the same argument as the other runUnit, so main needs no condition of its own. --help,
// --version and the errors of the command line work here as well.
int runUnit (const Options&)
{
    std::cerr << "mira-sim: this system has no virtual MIDI ports (they need Unix-domain sockets)" << std::endl;
    return exitFailure;
}
} // namespace

#endif

int main (int argc, char* argv[])
{
    const juce::ArgumentList args (argc, argv);
    Options options;
    juce::String error;

    // Comes first, so a wrong command line wins over --help and --version. The error goes to
    // standard error, which keeps standard output for the lines that other programs may read.
    if (! parseOptions (args, options, error))
    {
        std::cerr << "mira-sim: " << error << "\nRun 'mira-sim --help' for the options." << std::endl;
        return exitUsage;
    }

    // Looked at before version, so with both switches only the help is printed.
    if (options.help)
    {
        std::cout << helpText;
        return 0;
    }

    if (options.version)
    {
        std::cout << "mira-sim " << ORDO_VERSION << std::endl;
        return 0;
    }

    return runUnit (options);
}

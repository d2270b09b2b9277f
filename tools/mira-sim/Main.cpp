#include "MappingStreamDecoder.h"

#include "model/MappingFile.h"
#include "platform/VirtualMidiPorts.h"
#include "upgrader/ProductId.h"

#include <iostream>

#if ORDO_HAS_VIRTUAL_MIDI_PORTS
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

/*  mira-sim: a simulated MiraPro or MiraEx unit. It publishes a virtual MIDI
    port, decodes every mapping transfer that arrives on it and prints what it
    received.

    Threads: the main thread parses the command line, publishes the port and
    then waits for SIGINT or SIGTERM. The port's own thread delivers the
    messages, and a watchdog thread looks for transfers that went silent; both
    reach the decoder, the dump file and standard output only through
    SimulatedUnit, under its lock.
*/
namespace
{
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

constexpr int defaultProduct = 79;

/** The products this simulator can be, with the port name each publishes. */
struct SimulatedProduct
{
    int id;
    const char* portName;
};

constexpr SimulatedProduct simulatedProducts[] = { { 79, "Mira Pro" }, { 89, "Mira Ex" } };

const char* const helpText =
    R"(mira-sim: a simulated MiraPro or MiraEx unit, for trying Ordo without the hardware.

It publishes a virtual MIDI port that Ordo lists and opens like the unit's own
port, takes every mapping transfer sent to it (the editor's "Send Data", or
'ordo send'), checks it message by message as the unit does and reports what it
received. Other MIDI sent to the port between transfers is ignored.

Usage: mira-sim [--product ID] [--name NAME] [--dump FILE]

Options:
  --product ID  The unit to be: 79 for a MiraPro, publishing the port
                "Mira Pro" (the default), or 89 for a MiraEx ("Mira Ex").
  --name NAME   Publish the port under NAME instead.
  --dump FILE   After every complete transfer, write the received mapping to
                FILE as a mapping file (*.ordo), replacing the last one. The
                file is written before the transfer's line is printed.
  --help        Show this text.
Options take their value as "--name NAME" or "--name=NAME".

Output, on standard output, each line as soon as it happens:
  mira-sim: port "NAME" ready at PATH
      once, when the port can be opened; PATH is its socket file.
  transfer: mode MODE, unit id ID, span S ms, smallest gap G ms, median gap M ms, N messages
      after each transfer that arrived whole with every message in place.
      MODE is the mode's key ("mackie", "logic", "pro-tools", "user-defined")
      and ID the unit id of the mode-select message; the span runs from the
      first opening note to the closing note; the gaps are the pauses that
      followed each opening note and each type and number message, as they
      arrived here (the sender waits at least 2 ms after each).
  transfer incomplete: ...
      the same fields for a transfer that broke the protocol, broke off
      (another transfer began, or nothing came for a second) or was still
      running when mira-sim stopped; "unknown" where a value never arrived.
  error: message K: expected WHAT, got WHAT
      after its transfer's line, one per protocol error; K counts the
      messages of the transfer from 1.

The port lives in the virtual-ports folder, $XDG_RUNTIME_DIR/ordo-midi (or
/tmp/ordo-midi-UID without XDG_RUNTIME_DIR). mira-sim runs until it is
interrupted (Ctrl+C) or terminated, then removes its port.

Exit status: 0 when stopped, 1 when the port could not be published, 2 for a
wrong command line.
)";

struct Options
{
    int product = defaultProduct;
    juce::String portName;
    juce::File dumpFile;
    bool help = false;
};

/** Reads the command line; false, with the reason in error, when it is wrong. */
bool parseOptions (const juce::ArgumentList& args, Options& options, juce::String& error)
{
    juce::StringPairArray values;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& text = args[i].text;

        if (text == "--help" || text == "-h")
        {
            options.help = true;
            continue;
        }

        const auto name = text.upToFirstOccurrenceOf ("=", false, false);

        if (name != "--product" && name != "--name" && name != "--dump")
        {
            error = text.startsWith ("-") ? "unknown option '" + name + "'" : "unexpected argument '" + text + "'";
            return false;
        }

        if (values.containsKey (name))
        {
            error = "option '" + name + "' given twice";
            return false;
        }

        juce::String value;

        if (text.containsChar ('='))
        {
            value = text.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (i + 1 < args.size())
        {
            value = args[++i].text;
        }

        if (value.isEmpty())
        {
            error = "option '" + name + "' needs a value";
            return false;
        }

        values.set (name, value);
    }

    if (options.help)
        return true;

    if (values.containsKey ("--product"))
    {
        const auto text = values["--product"];

        if (! text.containsOnly ("0123456789") || text.length() > 9)
        {
            error = "'" + text + "' is no product id";
            return false;
        }

        options.product = text.getIntValue();
    }

    for (const auto& product : simulatedProducts)
        if (product.id == options.product)
            options.portName = product.portName;

    if (options.portName.isEmpty())
    {
        error = "product " + juce::String (options.product) + " (" + varo::productName (options.product) +
                ") is not simulated; the products are 79 (MiraPro) and 89 (MiraEx)";
        return false;
    }

    if (values.containsKey ("--name"))
        options.portName = values["--name"];

    if (values.containsKey ("--dump"))
        options.dumpFile = juce::File::getCurrentWorkingDirectory().getChildFile (values["--dump"]);

    return true;
}
} // namespace

#if ORDO_HAS_VIRTUAL_MIDI_PORTS

namespace
{
/** The unit behind the port: decodes what arrives and prints the reports.
    messageReceived() is called on the port's thread, checkSilence() on the
    watchdog thread and finish() on the main thread; each takes the lock.
*/
class SimulatedUnit final : public ordo::VirtualMidiDevice::Listener
{
public:
    explicit SimulatedUnit (const juce::File& dump)
        : dumpFile (dump)
        , decoder ([this] (const MappingStreamDecoder::Report& report) { printReport (report); })
    {
    }

    void messageReceived (const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        decoder.handleMessage (message);
    }

    void checkSilence()
    {
        const std::lock_guard<std::mutex> guard (lock);
        decoder.checkSilence (juce::Time::getMillisecondCounterHiRes() / 1000.0);
    }

    void finish (const juce::String& reason)
    {
        const std::lock_guard<std::mutex> guard (lock);
        decoder.finish (reason);
    }

private:
    /** Called by the decoder, so under the lock. */
    void printReport (const MappingStreamDecoder::Report& report)
    {
        // The dump goes first, so that whoever waits for the transfer's line
        // finds the file written.
        if (report.complete && dumpFile != juce::File())
        {
            const auto written = writeMappingFile (report.mapping, dumpFile);

            if (written.failed())
                std::cerr << "mira-sim: " << written.getErrorMessage() << ": " << dumpFile.getFullPathName()
                          << std::endl;
        }

        for (const auto& line : MappingStreamDecoder::describe (report))
            std::cout << line << '\n';

        std::cout.flush();
    }

    std::mutex lock;
    const juce::File dumpFile;
    MappingStreamDecoder decoder;
};

/** Calls the unit's silence check every 100 ms until stopped. */
class Watchdog
{
public:
    explicit Watchdog (SimulatedUnit& unitToWatch)
        : unit (unitToWatch)
        , thread ([this] { run(); })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }

        wakeUp.notify_all();
        thread.join();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> guard (lock);

        while (! wakeUp.wait_for (guard, std::chrono::milliseconds (100), [this] { return stopping; }))
            unit.checkSilence();
    }

    SimulatedUnit& unit;
    std::mutex lock;
    std::condition_variable wakeUp;
    bool stopping = false;
    std::thread thread;
};

int runUnit (const Options& options)
{
    // Every thread started from here on inherits the blocked signals, so only
    // the sigwait() below takes them. A program that drops its connection must
    // not kill the unit with SIGPIPE.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);
    signal (SIGPIPE, SIG_IGN);

    const auto product = varo::productIdFromPortName (options.portName).getId();

    if (product != options.product)
        std::cerr << "mira-sim: note: Ordo takes a port named \"" << options.portName << "\" for product " << product
                  << " (" << varo::productName (product) << "), not " << options.product << std::endl;

    SimulatedUnit unit (options.dumpFile);
    juce::String error;
    auto device = ordo::VirtualMidiDevice::publish (options.portName, unit, error);

    if (device == nullptr)
    {
        std::cerr << "mira-sim: could not publish the port \"" << options.portName << "\": " << error << std::endl;
        return exitFailure;
    }

    std::cout << "mira-sim: port \"" << options.portName << "\" ready at " << device->getSocketFile().getFullPathName()
              << std::endl;

    {
        const Watchdog watchdog (unit);
        int signalNumber = 0;
        sigwait (&stopSignals, &signalNumber);
    }

    device.reset();
    unit.finish ("nothing more: mira-sim was stopped");
    return 0;
}
} // namespace

#else

namespace
{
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

    if (! parseOptions (args, options, error))
    {
        std::cerr << "mira-sim: " << error << "\nRun 'mira-sim --help' for the options." << std::endl;
        return exitUsage;
    }

    if (options.help)
    {
        std::cout << helpText;
        return 0;
    }

    return runUnit (options);
}

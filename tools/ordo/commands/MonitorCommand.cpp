/*
 * Prints incoming MIDI messages next to the controls of a mapping that send them, until a stop
 * signal or the loss of the port. The mapping and the port name are settled first, then the stop
 * signals are hooked, and only then is the port opened. From there a single loop takes batches
 * from the PortMonitor, prints them and checks the output. A stop request ends the loop with 0,
 * while a closed input fails the job.
 */
#include "MonitorCommand.h"

#include "MappingChoice.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/PortMonitor.h"
#include "tools/ordo/ShownText.h"
#include "tools/ordo/StandardOutput.h"
#include "tools/ordo/StopSignals.h"

#include "model/MappingDocument.h"
#include "platform/MidiPorts.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runMonitor (CommandContext& context)
{
    const OptionParser options (context.args, { "--port", "--mode", "--file" });

    if (! options.operands().isEmpty())
        usageError ("'monitor' takes no file or name of its own: use --file or --port");

    // The mapping is loaded before the port is looked for, so a bad file or mode key is reported
    // even with no unit connected.
    const auto model = modelFor (options, "monitor");
    const auto map = model->getCurrentMap();
    const auto portName = unitPort (options);

    // unitPort does not check a name given with --port, so it is compared with the inputs here.
    // This gives a clearer message than a failed open would.
    if (! ordo::midiPorts().getInputNames().contains (portName))
        jobFailed ("there is no MIDI input \"" + shown (portName) + "\" ('ordo ports' lists the MIDI ports)");

    // Declared before the monitor and so destroyed after it: the signal handling stays in place
    // for as long as the port can be open.
    const ScopedStopSignals stopSignals;
    // Held as a reference, because a copy would keep its first value and the loop would never see
    // the stop.
    const auto& stopRequested = ScopedStopSignals::stopRequested();
    PortMonitor monitor;

    if (! monitor.open (portName))
        jobFailed (shown (portName) + ": could not open device");

    auto& out = context.streams.out;

    // This line goes to the error stream so that standard output carries nothing but the message
    // lines a script reads.
    context.streams.err << "ordo: monitoring \"" << shown (portName) << "\" with the "
                        << modeKeyText (getMappingMode (map)) << " mapping; Ctrl-C ends" << std::endl;

    // Ctrl-C and SIGTERM end the monitor even while nobody reads its output.
    if (context.streams.standardOutput != nullptr)
        context.streams.standardOutput->giveUpWaitingWhen (stopRequested);

    std::vector<PortMonitor::Arrival> arrivals;

    while (! stopRequested)
    {
        // The result tells whether the input is still open, but it is tested only after the batch
        // has been printed, so messages that came just before the port closed are still shown.
        const auto open = monitor.take (arrivals, 100);

        for (const auto& arrival : arrivals)
        {
            // Tested for each line as well, so a stop during a long batch leaves the rest
            // unprinted instead of holding up the end.
            if (stopRequested)
                break;

            // An arrival with a dropped count marks a gap, and its message is not printed. A count
            // of 1 gives "(1 message dropped", a count of 3 "(3 messages dropped".
            if (arrival.dropped > 0)
                out << "(" << arrival.dropped << (arrival.dropped == 1 ? " message" : " messages")
                    << " dropped: output could not keep up)\n";
            else
                out << describeIncomingMessage (arrival.message, map) << "\n";
        }

        // What arrived together goes out together, as it came: a script
        // reads the lines through a pipe as they come, and a reader that has
        // gone ends the monitor.
        context.checkOutput();

        if (! open)
            jobFailed ("the MIDI input \"" + shown (portName) + "\" closed: the unit was disconnected or switched off");
    }

    return 0;
}
} // namespace

Command monitorCommand()
{
    // The mode keys in the details come from editableModeKeys, so this text follows the list that
    // parseEditableMode accepts.
    return { "monitor", "monitor [--port NAME] [--mode KEY | --file FILE]",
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
                 "  --file FILE   a mapping file instead, checked as Load File checks it",
             runMonitor };
}
} // namespace ordo::cli

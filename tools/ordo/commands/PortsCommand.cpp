/*
 * Prints the MIDI inputs and then the outputs, one tab-separated line each with the product id
 * derived from the port's name; portsCommand() pairs the help text with runPorts(), which accepts
 * neither options nor operands.
 */
#include "PortsCommand.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/OptionParser.h"
#include "tools/ordo/ShownText.h"

#include "platform/MidiPorts.h"
#include "upgrader/ProductId.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runPorts (CommandContext& context)
{
    const OptionParser options (context.args, {});

    if (! options.operands().isEmpty())
        usageError ("'ports' takes no arguments");

    auto& ports = ordo::midiPorts();

    // Both name lists are fetched before the first line goes out. The id is worked out from the
    // raw name, while shown() touches only the printed copy, so a change to how names are
    // displayed cannot change the id.
    for (const auto& [direction, names] :
         { std::pair { "in", ports.getInputNames() }, std::pair { "out", ports.getOutputNames() } })
        for (const auto& name : names)
            context.streams.out << direction << '\t' << shown (name) << '\t'
                                << varo::productIdFromPortName (name).getId() << '\n';

    return 0;
}
} // namespace

Command portsCommand()
{
    return { "ports", "ports", "Lists the MIDI ports",
             "Prints one line per MIDI port: 'in' or 'out', a tab, the port's name, a tab,\n"
             "and the product id its name stands for (2000 when it stands for none).\n"
             "The operating system's ports come first, then the virtual ports of\n"
             "simulated devices such as mira-sim. A second port of the same name (two\n"
             "identical units) is listed as NAME (2), a third as NAME (3), and --port\n"
             "reaches each by that name.",
             runPorts };
}
} // namespace ordo::cli

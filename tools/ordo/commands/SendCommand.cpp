/*
 * Loads a mapping into a model, points the model at a MIDI port and lets it send, with runSend()
 * turning the result into "Done!" or a failed job.
 */
#include "SendCommand.h"

#include "MappingChoice.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/ShownText.h"

#include "upgrader/ProductId.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runSend (CommandContext& context)
{
    const OptionParser options (context.args, { "--mode", "--file", "--port" });

    if (! options.operands().isEmpty())
        usageError ("'send' takes no file name of its own: use --file");

    // The mapping is settled before a port is looked for, so a mapping that cannot be had is
    // reported first.
    const auto model = modelFor (options, "send");
    const auto portName = unitPort (options);
    const auto productId = varo::productIdFromPortName (portName).getId();

    // sendMapping() takes no arguments: port name and device id must both be on the model before
    // it is called. A port whose name stands for no product gives 2000 and is therefore addressed
    // as 79.
    model->setDeviceName (portName);

    // As the editor does: a MiraEx is programmed as a MiraEx, every other
    // port as a MiraPro.
    model->setDeviceId (productId == 89 ? 89 : 79);

    const auto result = model->sendMapping();

    if (result.failed())
        jobFailed (shownMessage (result));

    context.streams.out << "Done!" << std::endl;
    return 0;
}
} // namespace

Command sendCommand()
{
    return { "send", "send [--mode KEY | --file FILE] [--port NAME]", "Sends a mapping to the unit, as Send Data does",
             "Sends the mapping to the unit over its MIDI port and prints Done!, or why it\n"
             "could not (exit 1). 'ordo ports' lists the MIDI ports.\n"
             "\n"
             "  --mode KEY    the factory mapping of a mode: " +
                 editableModeKeys() +
                 "\n"
                 "                (default: mackie)\n"
                 "  --file FILE   a mapping file instead\n"
                 "  --port NAME   the MIDI output to use (default: the first MiraPro or\n"
                 "                MiraEx port found)",
             runSend };
}
} // namespace ordo::cli

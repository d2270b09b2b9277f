/*
 * Builds the message stream for a mapping and a device id and prints it as text, with runStream()
 * using the same mapping choice as the send command but opening no MIDI port itself.
 */
#include "StreamCommand.h"

#include "MappingChoice.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/ShownText.h"

#include "model/MappingTransfer.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runStream (CommandContext& context)
{
    const OptionParser options (context.args, { "--mode", "--file", "--device-id" });

    if (! options.operands().isEmpty())
        usageError ("'stream' takes no file name of its own: use --file");

    // The device id comes from the option alone, since no port name is there to derive it from. It
    // is read before the mapping is loaded, so a bad id is reported first.
    const auto deviceId = deviceIdOption (options);
    const auto model = modelFor (options, "stream");

    // The stream is built whole before anything is printed: a mapping that fails part way leaves
    // no half list on the output.
    MappingStream stream;
    const auto built = buildMappingStream (model->getCurrentMap(), deviceId, stream);

    if (built.failed())
        jobFailed (shownMessage (built));

    // No line end is added here, so the description has to bring its own.
    context.streams.out << describeMappingStream (stream) << std::flush;
    return 0;
}
} // namespace

Command streamCommand()
{
    return { "stream", "stream [--mode KEY | --file FILE] [--device-id N]",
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
                 "  --device-id N    the product id of the unit, 0 to 16383 (default: 79)",
             runStream };
}
} // namespace ordo::cli

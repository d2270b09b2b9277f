/*
 * Prints the loader messages of an upgrade run as hex text, with no port opened here. The
 * arguments are checked first, then plannedRun turns the image into steps, or ends the command if
 * the image is refused. Each byte of a step's block is encoded as a message of its own, so the
 * output has one line per byte and not one per block.
 */
#include "BlocksCommand.h"

#include "FirmwareChoice.h"

#include "tools/ordo/CommandFailure.h"

#include "upgrader/LoaderProtocol.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runBlocks (CommandContext& context)
{
    const OptionParser options (context.args, { "--product", "--file" });

    if (! options.operands().isEmpty())
        usageError ("'blocks' takes no file name of its own: use --file");

    const auto productId = productOption (options, "blocks");

    // The range is evaluated once, before the first pass, so the plan is complete before anything
    // is printed and a refused image leaves the output empty.
    for (const auto& step : plannedRun (productId, fileOption (options, "blocks")))
        for (const auto byte : step.block)
            context.streams.out << hexOf (varo::encodeLoaderByte (byte)) << '\n';

    return 0;
}
} // namespace

Command blocksCommand()
{
    return { "blocks", "blocks --product ID --file FILE",
             "Prints the loader messages of a firmware upgrade, without sending",
             "Prints every message a firmware upgrade sends to the device's loader when\n"
             "every block is answered: connect, erase, each 512-byte packet and reset, one\n"
             "message per line, as upper-case hex bytes. An image the upgrade would refuse\n"
             "(smaller than 512 or at least 63,488 bytes) is refused (exit 1).\n"
             "\n"
             "  --product ID   the product id, 0 to 16383\n"
             "  --file FILE    the firmware image (*.bin)",
             runBlocks };
}
} // namespace ordo::cli

/*
 * Turns a product id into the upgrade-mode request messages and prints them as hex without opening
 * a port itself, with requestCommand() tying the help text to runRequest().
 */
#include "RequestCommand.h"

#include "FirmwareChoice.h"

#include "tools/ordo/CommandFailure.h"

#include "upgrader/LoaderProtocol.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runRequest (CommandContext& context)
{
    const OptionParser options (context.args, { "--product" });

    if (! options.operands().isEmpty())
        usageError ("'request' takes no file or name");

    // productOption() is evaluated once, before the first message is written, so an id it refuses
    // leaves the output empty. The messages are printed in the order they were made.
    for (const auto& message : varo::makeUpgradeModeRequests (productOption (options, "request")))
        context.streams.out << hexOf (message) << '\n';

    return 0;
}
} // namespace

Command requestCommand()
{
    return { "request", "request --product ID", "Prints the upgrade-mode request for a product",
             "Prints the messages that ask a running device to restart in its firmware\n"
             "upgrade mode, as they are sent (both repetitions), one per line, as\n"
             "upper-case hex bytes.\n"
             "\n"
             "  --product ID   the product id, 0 to 16383 (79 MiraPro, 89 MiraEx, ...; see\n"
             "                 'ordo identify')",
             runRequest };
}
} // namespace ordo::cli

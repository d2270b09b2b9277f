/*
 * Looks up the product for each port name given and prints its id and name. Only the text of the
 * name is used, so no unit has to be connected.
 */
#include "IdentifyCommand.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/OptionParser.h"

#include "upgrader/ProductId.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runIdentify (CommandContext& context)
{
    const OptionParser options (context.args, {});

    if (options.operands().isEmpty())
        usageError ("'identify' needs at least one port NAME");

    // Lines follow the order of the operands, and a repeated name gives a repeated line. The port
    // name itself is not printed, so a script has to match lines by position.
    for (const auto& name : options.operands())
    {
        const auto product = varo::productIdFromPortName (name);
        context.streams.out << product.getId() << '\t' << product.getName() << '\n';
    }

    return 0;
}
} // namespace

Command identifyCommand()
{
    return { "identify", "identify NAME...", "Recognises the product behind MIDI port names",
             "Prints one line per port NAME: the product id, a tab, and the product name.\n"
             "A name that is not recognised gives 2000 and Unknown.",
             runIdentify };
}
} // namespace ordo::cli

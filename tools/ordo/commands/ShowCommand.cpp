/*
 * Walks through a mode's factory mapping by control index and prints one tab-separated line per
 * control, with showCommand() tying the help text to runShow().
 */
#include "ShowCommand.h"

#include "MappingChoice.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/ShownText.h"

#include "model/ControlLookup.h"
#include "model/MappingDocument.h"
#include "vocabulary/ControlDisplayText.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runShow (CommandContext& context)
{
    const OptionParser options (context.args, { "--mode" });

    if (! options.operands().isEmpty())
        usageError ("'show' takes no file or name: '" + shown (options.operands()[0]) + "'");

    // The default is spelled as a key too, so a missing --mode goes through the same parsing as a
    // typed one.
    const auto mode = parseEditableMode (options.option ("--mode", modeKeyText (modeMackie)));
    const auto map = factoryMappingOf (mode);
    auto& out = context.streams.out;

    for (int i = 0; i < numControls; ++i)
    {
        const auto control = getControlAt (map, i);
        const auto id = idOfControl (control);
        // The parsed kind serves only to choose the display text; the kind column prints the
        // stored key itself.
        const auto kind = parseKindKey (control[MappingIds::kind].toString());
        const auto value = static_cast<int> (control[MappingIds::value]);

        // The mode is passed along with the control's own values because the text depends on it.
        // Channel and number are cast to int so that they print as plain numbers. Scripts may read
        // these columns by position, so their order must match the help text below.
        out << id << '\t' << control[MappingIds::kind].toString() << '\t' << control[MappingIds::type].toString()
            << '\t' << static_cast<int> (control[MappingIds::chan]) << '\t' << value << '\t'
            << controlDisplayText (mode, id, kind, value) << '\n';
    }

    return 0;
}
} // namespace

Command showCommand()
{
    return { "show", "show [--mode KEY]", "Prints the factory mapping of a mode, one control per line",
             "Prints the factory mapping of a mode: 108 lines, one per control in id order,\n"
             "with tab-separated columns: id, kind, type (note, cc, pitch or program),\n"
             "channel, number, and the text the editor shows for the control.\n"
             "\n"
             "  --mode KEY   the mode: " +
                 editableModeKeys() + " (default: mackie)",
             runShow };
}
} // namespace ordo::cli

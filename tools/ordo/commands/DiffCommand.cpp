/*
 * Compares two mappings control by control and prints those that differ. The first always comes
 * from a file, the second from a file or from the factory mapping of a mode. Controls are matched
 * by id alone, and the number of differences decides the exit code.
 */
#include "DiffCommand.h"

#include "MappingChoice.h"

#include "tools/ordo/CommandFailure.h"

#include "model/ControlLookup.h"
#include "model/MappingDocument.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runDiff (CommandContext& context)
{
    const OptionParser options (context.args, { "--mode" });
    const auto againstMode = options.has ("--mode");

    // The mode stands in for the second file, so --mode lowers the operand count from two to one.
    // This check also guards the operand indexes used below.
    if (options.operands().size() != (againstMode ? 1 : 2))
        usageError (againstMode ? "'diff' with --mode needs exactly one FILE"
                                : "'diff' needs two FILEs, or one FILE and --mode KEY");

    // The command line is checked whole before any file is read.
    const auto mode = againstMode ? parseEditableMode (options.option ("--mode")) : 0;
    // FILE1 is loaded first, so when neither file can be read the error is about FILE1.
    const auto left = mappingOfFile (options.operands()[0]);
    // Without --mode, mode is a placeholder 0 that this line leaves unused.
    const auto right = againstMode ? factoryMappingOf (mode) : mappingOfFile (options.operands()[1]);

    auto differences = 0;

    // Control ids start at 1, so the loop includes numControls itself.
    for (int id = 1; id <= numControls; ++id)
    {
        const auto from = messageOfControl (left, id);
        const auto to = messageOfControl (right, id);
        // The kind is read apart from the message because it is compared too: a control whose two
        // messages are equal is still printed when its kinds differ.
        const auto kindFrom = findControl (left, id)[MappingIds::kind].toString();
        const auto kindTo = findControl (right, id)[MappingIds::kind].toString();

        // Both files passed the checks, so every control is there.
        if (! from.has_value() || ! to.has_value() || (*from == *to && kindFrom == kindTo))
            continue;

        // Equal kinds are written once, as in "(button)"; differing ones are written as a pair
        // with an arrow, first mapping first.
        const auto kinds = kindFrom == kindTo ? kindFrom : kindFrom + " -> " + kindTo;
        context.streams.out << "control " << id << " (" << kinds << "): " << describeControlMessage (*from) << " -> "
                            << describeControlMessage (*to) << "\n";
        // The count is only tested against zero, so one difference and fifty give the same exit
        // code.
        ++differences;
    }

    // The job is done either way; the exit code tells a script whether any
    // control differs.
    return differences == 0 ? 0 : exitFailure;
}
} // namespace

Command diffCommand()
{
    return { "diff", "diff FILE1 (FILE2 | --mode KEY)", "Lists the controls whose message differs between two mappings",
             "Loads FILE1 and FILE2 as the editor's Load File would (or FILE1 and the\n"
             "factory mapping of a mode) and prints one line for each control that sends\n"
             "another message in the second: its id, its kind, then the message of each\n"
             "(\"control 12 (button): note, channel 1, number 60 -> cc, channel 1, number 7\").\n"
             "Type, channel and number count; a pitch bend has no number. The mappings'\n"
             "modes and names do not count.\n"
             "Exits with 0 when no control differs, 1 when any does (or a file cannot be\n"
             "loaded, with the reason on standard error).\n"
             "\n"
             "  --mode KEY   compare FILE1 with the factory mapping of a mode: " +
                 editableModeKeys(),
             runDiff };
}
} // namespace ordo::cli

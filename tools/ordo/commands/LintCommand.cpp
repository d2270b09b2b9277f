/*
 * Loads one mapping file into a fresh device model and prints the groups of controls that share a
 * message. Loading must succeed before the current map is read, since the model would otherwise
 * not hold the file's mapping. The exit code depends only on whether a group was found.
 */
#include "LintCommand.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/OptionParser.h"
#include "tools/ordo/ShownText.h"

#include "model/DuplicateMessages.h"
#include "model/MiraProX.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runLint (CommandContext& context)
{
    const OptionParser options (context.args, {});

    if (options.operands().size() != 1)
        usageError ("'lint' needs exactly one FILE");

    const auto& path = options.operands()[0];
    MiraProX::Impl model;
    const auto result = model.loadMapping (juce::File::getCurrentWorkingDirectory().getChildFile (path));

    // The error names the path as typed, not the absolute path used for loading.
    if (result.failed())
        jobFailed (shownPath (path) + ": " + shownMessage (result));

    const auto duplicates = findDuplicateMessages (model.getCurrentMap());

    for (const auto& duplicate : duplicates)
    {
        // The ids are gathered as text first so that the commas fall only between them: 12 and 13
        // become "12, 13".
        juce::StringArray ids;
        for (const auto id : duplicate.ids)
            ids.add (juce::String (id));

        context.streams.out << describeDuplicateMessage (duplicate) << ": controls " << ids.joinIntoString (", ")
                            << "\n";
    }

    // The job is done either way; the exit code tells a script whether there
    // were findings.
    return duplicates.empty() ? 0 : exitFailure;
}
} // namespace

Command lintCommand()
{
    return { "lint", "lint FILE", "Lists controls of a mapping file that send the same message",
             "Loads FILE as the editor's Load File would and prints one line for each\n"
             "message that more than one control sends: the message, then the controls'\n"
             "ids (\"cc, channel 1, number 7: controls 12, 13\"). Pitch bends have no\n"
             "number: two pitch controls on one channel send the same message.\n"
             "Exits with 1 when there is any such message, 0 when there is none.",
             runLint };
}
} // namespace ordo::cli

/*
 * Loads one mapping file into a throwaway model and reports its mode or the reason it was refused,
 * with validateCommand() tying the help text to runValidate().
 */
#include "ValidateCommand.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/OptionParser.h"
#include "tools/ordo/ShownText.h"

#include "model/MiraProX.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runValidate (CommandContext& context)
{
    const OptionParser options (context.args, {});

    if (options.operands().size() != 1)
        usageError ("'validate' needs exactly one FILE");

    const auto& path = options.operands()[0];
    // A relative path is resolved against the working directory, and an absolute one is taken as
    // it is. The typed path is kept apart for the error message.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    MiraProX::Impl model;
    const auto result = model.loadMapping (file);

    // The path first, as typed, as every Unix tool names the file it refuses.
    if (result.failed())
        jobFailed (shownPath (path) + ": " + shownMessage (result));

    // The mode is read from the model after loading, so it is the file's mode that is printed.
    context.streams.out << "ok\t" << modeKeyText (model.getCurrentMode()) << std::endl;
    return 0;
}
} // namespace

Command validateCommand()
{
    return { "validate", "validate FILE", "Checks a mapping file as Load File does",
             "Loads FILE as the editor's Load File would and prints 'ok', a tab and the\n"
             "mapping's mode, or FILE and why it cannot be loaded (exit 1).",
             runValidate };
}
} // namespace ordo::cli

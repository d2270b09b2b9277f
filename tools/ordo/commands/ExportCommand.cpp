/*
 * Writes the factory mapping of a mode to a file named on the command line. The arguments are
 * checked before the target is looked at, and a folder is turned away before the mapping is built.
 * Other write failures come back as the result of writeMappingFile and end the command with the
 * path added.
 */
#include "ExportCommand.h"

#include "MappingChoice.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/ShownText.h"

#include "io/SafeFileWriter.h"
#include "model/MappingFile.h"

namespace ordo::cli
{
namespace
{
int runExport (CommandContext& context)
{
    const OptionParser options (context.args, { "--mode" });

    if (! options.has ("--mode"))
        usageError ("'export' needs --mode KEY (one of " + editableModeKeys() + ")");

    if (options.operands().size() != 1)
        usageError ("'export' needs exactly one FILE");

    const auto mode = parseEditableMode (options.option ("--mode"));
    // A relative name is resolved against the folder the command was started in; an absolute path
    // is taken as it is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.operands()[0]);

    // A folder is told apart here so that it gets a message of its own rather than a general write
    // error.
    if (ordo::SafeFileWriter (file).getTarget() == ordo::SafeFileWriter::Target::folder)
        jobFailed ("'" + shownPath (file) + "' is a folder, not a file");

    const auto result = writeMappingFile (factoryMappingOf (mode), file);

    if (result.failed())
        jobFailed (shownMessage (result) + ": " + shownPath (file));

    return 0;
}
} // namespace

Command exportCommand()
{
    return { "export", "export --mode KEY FILE", "Writes the factory mapping of a mode as a mapping file",
             "Writes the factory mapping of a mode to FILE as a mapping file (.ordo) that\n"
             "the editor's Load File reads. An existing FILE is replaced whole (a symbolic\n"
             "link stays a link to the new file); a FIFO or a device, /dev/stdout among\n"
             "them, is written into; a folder or a socket is refused.\n"
             "\n"
             "  --mode KEY   the mode: " +
                 editableModeKeys(),
             runExport };
}
} // namespace ordo::cli

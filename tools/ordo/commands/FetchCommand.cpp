/*
 * Downloads one catalogue entry into a file. It runs the checks that need no network first: the
 * options, then the kind of target, then the target's folder. Only after these does downloadEntry
 * contact the server, check the image and write it.
 */
#include "FetchCommand.h"

#include "FirmwareChoice.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/ShownText.h"

#include "io/SafeFileWriter.h"

namespace ordo::cli
{
namespace
{
int runFetch (CommandContext& context)
{
    const OptionParser options (context.args, { "--product", "--entry", "--out" }, {}, { "--server" });

    if (! options.operands().isEmpty())
        usageError ("'fetch' takes no file name of its own: use --out");

    // Unlike --entry, which falls back to the first entry, the output file has no default.
    if (! options.has ("--out"))
        usageError ("'fetch' needs --out FILE");

    const auto productId = productOption (options, "fetch");
    const auto entry = entryOption (options);
    // The path is made absolute against the current folder, so the checks below and the later
    // write work on the same file.
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (options.option ("--out"));

    // Before anything is asked of the server.
    if (const ordo::SafeFileWriter writer (out); writer.getTarget() == ordo::SafeFileWriter::Target::folder)
        jobFailed ("'" + shownPath (out) + "' is a folder, not a file");
    else if (writer.getTarget() == ordo::SafeFileWriter::Target::refused)
        jobFailed ("cannot write " + shownPath (out) + ": " + writer.getRefusal());

    // The folder is not created here: with --out images/new.bin, the folder images has to exist
    // already. Finding this out now saves a download that could not be stored.
    if (! out.getParentDirectory().isDirectory())
        jobFailed ("cannot write " + shownPath (out) + ": the folder " + shownPath (out.getParentDirectory()) +
                   " does not exist");

    // The server option is read as an argument of this call, so a bad address is reported after
    // the local checks. downloadEntry ends the command itself on failure, so going on to the
    // return means the image was written.
    downloadEntry (entry, productId, serverOption (options), out);
    return 0;
}
} // namespace

Command fetchCommand()
{
    return { "fetch", "fetch --product ID [--entry N] --out FILE [--server [URL]]",
             "Downloads a firmware image from the firmware server",
             "Downloads entry N (counted from 1, as 'ordo catalogue' lists them) into FILE.\n"
             "Only a whole image is taken, never a web page or a part; an image the upgrade\n"
             "would refuse for its size is refused (exit 1). FILE is replaced only by an\n"
             "image that passed every check: a failed fetch leaves it as it was. A symbolic\n"
             "link stays a link to the new image; a FIFO or a device is written into; a\n"
             "folder or a socket is refused before the server is asked.\n"
             "\n"
             "  --product ID     the product id, 0 to 16383\n"
             "  --entry N        the catalogue entry, from 1 (default: 1, the first)\n"
             "  --out FILE       where to write the image\n"
             "  --server [URL]   the firmware server, as for 'catalogue'",
             runFetch };
}
} // namespace ordo::cli

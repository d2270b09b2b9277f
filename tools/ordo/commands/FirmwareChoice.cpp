/*
 * Holds the steps the firmware commands have in common: reading their options, choosing the
 * server, and getting an image from a file or the catalogue. Both ways to an image go through
 * planUpgradeRun, so a download is held to the same rules as a local file. The helpers hand back
 * plain values and end the command through usageError or jobFailed, so callers have no failure
 * results to pass on.
 */
#include "FirmwareChoice.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/ShownText.h"

#include "io/HexText.h"
#include "upgrader/FirmwareCatalogue.h"
#include "upgrader/LoaderProtocol.h"

#include <limits>

namespace ordo::cli
{
namespace
{
/** Product ids travel in two 7-bit bytes of the upgrade-mode request (and of
    the loader's erase block); a larger id would be sent as another product.
*/
constexpr int largestProductId = 16383;
} // namespace

int productOption (const OptionParser& options, const juce::String& command)
{
    if (! options.has ("--product"))
        usageError ("'" + command + "' needs --product ID");

    // The upper bound is 127 * 128 + 127 = 16383, the most that two 7-bit bytes can hold. The
    // closing 0 is a fallback that the check above keeps from being used.
    return options.number ("--product", "the product id", 0, largestProductId, 0);
}

int entryOption (const OptionParser& options)
{
    // The size of the catalogue is not known yet, so only the lower bound means something here;
    // downloadEntry compares the number with the entries it fetched.
    return options.number ("--entry", "the entry", 1, std::numeric_limits<int>::max(), 1);
}

juce::File fileOption (const OptionParser& options, const juce::String& command)
{
    if (! options.has ("--file"))
        usageError ("'" + command + "' needs --file FILE");

    return juce::File::getCurrentWorkingDirectory().getChildFile (options.option ("--file"));
}

std::vector<varo::LoaderStep> plannedRun (int productId, const juce::File& file)
{
    std::vector<varo::LoaderStep> steps;
    // The plan goes into steps through the reference, while the result only says whether the image
    // was accepted.
    const auto planned = varo::planUpgradeRun (productId, varo::readFirmwareImage (file), steps);

    if (planned.failed())
        jobFailed (shownMessage (planned) + " (" + shownPath (file) + ")");

    return steps;
}

juce::URL serverOption (const OptionParser& options)
{
    juce::URL baseUrl;
    const auto given = options.option ("--server");
    // An absent --server and one without a URL both give an empty text here, so both lead to the
    // server from the settings.
    const auto checked =
        given.isNotEmpty() ? varo::checkFirmwareServerUrl (given, baseUrl) : varo::getFirmwareServerBaseUrl (baseUrl);

    if (checked.failed())
        jobFailed (shownMessage (checked));

    return baseUrl;
}

juce::ValueTree catalogueFor (int productId, const juce::URL& baseUrl)
{
    juce::ValueTree catalogue ("firmwares");
    const auto fetched = varo::fetchFirmwareCatalogue (baseUrl, productId, catalogue);

    if (fetched.failed())
        jobFailed (shownMessage (fetched));

    return catalogue;
}

void downloadEntry (int entry, int productId, const juce::URL& baseUrl, const juce::File& out)
{
    const auto catalogue = catalogueFor (productId, baseUrl);

    // Entries are counted from 1 but children from 0: with three entries, entry 3 reads child 2
    // and entry 4 is refused here.
    if (entry > catalogue.getNumChildren())
        jobFailed ("the catalogue has " + juce::String (catalogue.getNumChildren()) +
                   " entries for this product, not " + juce::String (entry));

    const auto url = varo::firmwareUrlOf (baseUrl, catalogue.getChild (entry - 1));
    varo::FirmwareDownload download (url);
    const auto downloaded = varo::waitForDownload (download);

    if (downloaded.failed())
        jobFailed (shownMessage (downloaded));

    // The plan is made only for its verdict on the image and then thrown away. It has to come
    // before the write, so that a refused image leaves the file on disk untouched.
    std::vector<varo::LoaderStep> steps;
    if (varo::planUpgradeRun (productId, download.getImage(), steps).failed())
        jobFailed (juce::String (varo::UpgradeText::wrongFile) + " (" + shownAddress (url) + ")");

    const auto written = varo::writeFirmwareFile (out, download.getImage());

    if (written.failed())
        jobFailed (shownMessage (written));
}

juce::String hexOf (const juce::MidiMessage& message)
{
    return ordo::hexBytes (message.getRawData(), (size_t) message.getRawDataSize());
}
} // namespace ordo::cli

/*
 * Fetches the firmware catalogue for one product and prints it as tab-separated lines. The
 * server's address is settled once, then used both to fetch the entries and to build each image's
 * address, so the two cannot disagree.
 */
#include "CatalogueCommand.h"

#include "FirmwareChoice.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/ShownText.h"

#include "upgrader/FirmwareCatalogue.h"

#include <ostream>

namespace ordo::cli
{
namespace
{
int runCatalogue (CommandContext& context)
{
    const OptionParser options (context.args, { "--product" }, {}, { "--server" });

    if (! options.operands().isEmpty())
        usageError ("'catalogue' takes no file or name");

    const auto productId = productOption (options, "catalogue");
    // A bad server address ends the command here, before any request for the catalogue.
    const auto baseUrl = serverOption (options);

    // The fields are text from the server, so they go through shown: a tab inside a name would
    // otherwise read as the start of the next column. A catalogue without entries prints nothing
    // and still gives 0.
    for (const auto& entry : catalogueFor (productId, baseUrl))
        context.streams.out << shown (entry["name"].toString()) << '\t' << shown (entry["version"].toString()) << '\t'
                            << shownAddress (varo::firmwareUrlOf (baseUrl, entry)) << '\n';

    return 0;
}
} // namespace

Command catalogueCommand()
{
    return { "catalogue", "catalogue --product ID [--server [URL]]",
             "Lists the firmware the firmware server offers for a product",
             "Fetches the firmware catalogue and prints the entries for the product, one per\n"
             "line: name, a tab, version, a tab, and the image's address. What the server\n"
             "wrote is shown with every control character as '?', names and versions cut\n"
             "to 120 characters.\n"
             "\n"
             "  --product ID     the product id, 0 to 16383\n"
             "  --server [URL]   the firmware server; https, or http to this computer only.\n"
             "                   Without URL, or without --server, the server named by\n"
             "                   the firmware-server line of " +
                 shownPath (varo::getUserSettingsFile()),
             runCatalogue };
}
} // namespace ordo::cli

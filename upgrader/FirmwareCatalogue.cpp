#include "FirmwareCatalogue.h"

#include <juce_events/juce_events.h>

namespace varo
{
namespace
{
bool isLoopbackHost (const juce::String& host)
{
    if (host.equalsIgnoreCase ("localhost") || host == "::1")
        return true;

    const auto parts = juce::StringArray::fromTokens (host, ".", "");

    if (parts.size() != 4 || parts[0] != "127")
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;

    return true;
}

juce::URL::InputStreamOptions requestOptions (int* statusCode)
{
    return juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
        .withConnectionTimeoutMs (firmwareServerTimeoutMs)
        .withNumRedirectsToFollow (5)
        .withStatusCode (statusCode);
}

bool isSuccess (int statusCode)
{
    return statusCode >= 200 && statusCode <= 299;
}

struct FileRule
{
    int firstId, lastId;
    const char* mustMatch;
    const char* orMatch;
};

// clang-format off
constexpr FileRule fileRules[] = {
    { 79, 79, "*mira_pro_ex_*", nullptr },          { 89, 89, "*mira_pro_ex_*", nullptr },
    { 94, 94, "*mira_pro_x_*", nullptr },           { 130, 130, "*mira_pro_xs_*", nullptr },
    { 176, 177, "*miraprog2_miraexg2_*", nullptr }, { 117, 117, "*dais_m_*", nullptr },
    { 118, 118, "*dais_x_*", nullptr },             { 156, 156, "*dais_m+_*", nullptr },
    { 161, 161, "*dais_x+_*", nullptr },            { 179, 179, "*dais_nano_*", nullptr },
    { 186, 186, "*dais_air_*", nullptr },           { 147, 151, "*tonda_*x_*", nullptr },
    { 133, 137, "*tonda??s?vst?*", "*tonda??s?rallo?iii?*" },
};
// clang-format on

constexpr const char* tondaSVst = "*tonda??s?vst?*";
constexpr const char* tondaSRallo = "*tonda??s?rallo?iii?*";
} // namespace

juce::Result checkFirmwareServerUrl (const juce::String& text, juce::URL& baseUrl)
{
    const auto trimmed = text.trim();
    const auto scheme = trimmed.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    auto authority = trimmed.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    authority = authority.fromLastOccurrenceOf ("@", false, false);

    const auto host =
        authority.startsWithChar ('[')
            ? authority.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false)
            : authority.upToFirstOccurrenceOf (":", false, false);

    if (! trimmed.contains ("://") || host.isEmpty())
        return juce::Result::fail ("The firmware server \"" + trimmed + "\" is not a web address");

    if (scheme != "https" && ! (scheme == "http" && isLoopbackHost (host)))
        return juce::Result::fail ("The firmware server \"" + trimmed +
                                   "\" must be an https address (plain http only for this computer)");

    baseUrl = juce::URL (trimmed.endsWithChar ('/') ? trimmed : trimmed + "/");
    return juce::Result::ok();
}

juce::File getUserSettingsFile()
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto folder = configHome.startsWithChar ('/')
                            ? juce::File (configHome)
                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    return folder.getChildFile ("ordo").getChildFile ("ordo.conf");
}

juce::Result getFirmwareServerBaseUrl (juce::URL& baseUrl)
{
    juce::String configured;
    juce::StringArray lines;
    lines.addLines (getUserSettingsFile().loadFileAsString());

    for (const auto& line : lines)
    {
        const auto content = line.upToFirstOccurrenceOf ("#", false, false);

        if (content.upToFirstOccurrenceOf ("=", false, false).trim() == "firmware-server")
            configured = content.fromFirstOccurrenceOf ("=", false, false).trim();
    }

    const auto result =
        checkFirmwareServerUrl (configured.isNotEmpty() ? configured : defaultFirmwareServerBaseUrl, baseUrl);

    if (result.failed() && configured.isNotEmpty())
        return juce::Result::fail (result.getErrorMessage() + " (" + getUserSettingsFile().getFullPathName() + ")");

    return result;
}

juce::URL catalogueUrlFor (const juce::URL& baseUrl, int productId)
{
    const auto document = (productId == 94 || productId == 130) ? "firmware-special.xml" : "firmware.xml";
    return juce::URL (baseUrl.toString (false) + document);
}

bool isFirmwareServerAvailable (const juce::URL& url)
{
    int statusCode = 0;
    const auto stream = url.createInputStream (requestOptions (&statusCode));
    return stream != nullptr && isSuccess (statusCode);
}

juce::Result fetchFirmwareCatalogue (const juce::URL& baseUrl, int productId, juce::ValueTree& catalogue)
{
    const auto fail = [&catalogue] (const char* text)
    {
        catalogue.removeAllChildren (nullptr);
        return juce::Result::fail (text);
    };

    if (productId < 0 || productId == unrecognisedProductId)
        return fail (CatalogueText::unknownProduct);

    const auto url = catalogueUrlFor (baseUrl, productId);

    if (! isFirmwareServerAvailable (url))
        return fail (CatalogueText::serverUnavailable);

    // The document is read with the same time-out, so that a server that
    // stops answering cannot hold the upgrader for ever.
    int statusCode = 0;
    const auto stream = url.createInputStream (requestOptions (&statusCode));

    if (stream == nullptr || ! isSuccess (statusCode))
        return fail (CatalogueText::noDocument);

    // An answer that is not a document cannot be read; no answer at all is a
    // failure to connect.
    const auto document = juce::parseXML (stream->readEntireStreamAsString());
    const auto tree = document != nullptr ? juce::ValueTree::fromXml (*document) : juce::ValueTree();

    if (! tree.isValid())
        return fail (CatalogueText::unreadable);

    catalogue = tree;

    juce::Array<juce::ValueTree> others;
    for (const auto& entry : catalogue)
        if (static_cast<int> (entry["pid"]) != productId)
            others.add (entry);

    for (const auto& entry : others)
        catalogue.removeChild (entry, nullptr);

    if (catalogue.getNumChildren() == 0)
        return juce::Result::fail (CatalogueText::noMatch);

    return juce::Result::ok();
}

juce::Result fetchFirmwareCatalogue (int productId, juce::ValueTree& catalogue)
{
    juce::URL baseUrl;
    const auto configured = getFirmwareServerBaseUrl (baseUrl);

    if (configured.failed())
    {
        catalogue.removeAllChildren (nullptr);
        return configured;
    }

    return fetchFirmwareCatalogue (baseUrl, productId, catalogue);
}

juce::URL firmwareUrlOf (const juce::URL& baseUrl, const juce::ValueTree& entry)
{
    return juce::URL (baseUrl.toString (false) + entry["fw"].toString());
}

bool firmwareFileMatchesProduct (int productId, const juce::String& fileName)
{
    const auto name = fileName.toLowerCase().trim();
    const auto matches = [&name] (const char* pattern) { return name.matchesWildcard (pattern, true); };

    for (const auto& rule : fileRules)
        if (productId >= rule.firstId && productId <= rule.lastId)
            return matches (rule.mustMatch) || (rule.orMatch != nullptr && matches (rule.orMatch));

    if ((productId >= 110 && productId <= 114) || productId == 126)
        return matches ("*tonda??s?*") && ! matches (tondaSVst) && ! matches (tondaSRallo);

    return true;
}

//==============================================================================
FirmwareDownload::FirmwareDownload (const juce::URL& source, const juce::File& file)
    : url (source)
    , target (file)
{
    thread = std::thread ([this] { run(); });
}

FirmwareDownload::~FirmwareDownload()
{
    thread.join();
}

void FirmwareDownload::run()
{
    int statusCode = 0;
    const auto stream = url.createInputStream (requestOptions (&statusCode));

    if (stream == nullptr || ! isSuccess (statusCode))
    {
        error = "HTTP status " + juce::String (statusCode);
    }
    else
    {
        juce::MemoryBlock body;
        stream->readIntoMemoryBlock (body);
        const auto expected = stream->getTotalLength();

        if (expected >= 0 && (juce::int64) body.getSize() != expected)
            error = "the image arrived incomplete";
        else if (! target.replaceWithData (body.getData(), body.getSize()))
            error = "could not write " + target.getFullPathName();
    }

    finished = true;
}

juce::Result FirmwareDownload::getResult() const
{
    jassert (finished);
    return error.isEmpty() ? juce::Result::ok() : juce::Result::fail (DownloadText::failed);
}

juce::Result waitForDownload (FirmwareDownload& download)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const auto onMessageThread = messageManager != nullptr && messageManager->isThisTheMessageThread();

    while (! download.isFinished())
    {
        if (onMessageThread)
            messageManager->runDispatchLoopUntil (32);
        else
            juce::Thread::sleep (32);
    }

    return download.getResult();
}
} // namespace varo

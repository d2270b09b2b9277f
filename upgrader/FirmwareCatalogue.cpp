#include "FirmwareCatalogue.h"

#include "LoaderProtocol.h"
#include "io/OutsideText.h"
#include "io/PlainDecimal.h"
#include "io/SafeFileWriter.h"
#include "io/SafeXmlReader.h"
#include "io/SizeText.h"
#include "platform/MessageLoopWait.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace varo
{
namespace
{
bool isSuccess (int statusCode)
{
    return statusCode >= 200 && statusCode <= 299;
}

/** The byte count of a Content-Length header, or nothing when it is not a
    plain decimal number that 15 digits hold (far above any image a unit
    takes, and far below where a count would overflow).
*/
std::optional<juce::int64> contentLengthOf (const juce::String& header)
{
    return ordo::readPlainDecimal64 (header, 999'999'999'999'999);
}

/** The upgrader's own text for a failure, with why in brackets. */
juce::Result failure (const char* text, const juce::String& why)
{
    return juce::Result::fail (juce::String (text) + " (" + why + ")");
}

/** How to name a firmware server, for the texts that need one. */
juce::String howToNameAServer()
{
    return "add a line \"firmware-server = URL\" to " + getUserSettingsFile().getFullPathName() +
           " (https, or plain http to this computer only)";
}

/** The availability check: a GET answered with a 2xx status. A server that
    is there but answers wrongly (not in HTTP, or with redirects that go
    round) is told apart, since it is not "unavailable".
*/
juce::Result askAvailability (const juce::URL& url,
                              const ServerLimits& limits,
                              ServerClock::time_point started,
                              bool* answeredWrongly = nullptr)
{
    FirmwareServerRequest request (url, limits, started);
    const auto opened = request.open();

    if (answeredWrongly != nullptr)
        *answeredWrongly = request.serverAnsweredWrongly();

    if (opened.failed())
        return opened;

    if (! isSuccess (request.getStatus()))
        return juce::Result::fail ("HTTP status " + juce::String (request.getStatus()) + ": " + request.getAddress());

    return juce::Result::ok();
}

/** Whether the body begins, after a byte-order mark and blanks, with one of
    the openings (lower case; the body's case does not matter).
*/
bool bodyBeginsWithAnyOf (const juce::MemoryBlock& body, std::initializer_list<const char*> openings)
{
    const auto* bytes = static_cast<const char*> (body.getData());
    const auto size = body.getSize();
    size_t start = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes) ? 3 : 0;

    while (start < size && juce::CharacterFunctions::isWhitespace (bytes[start]))
        ++start;

    const auto beginsWith = [&] (const char* opening)
    {
        for (auto i = start; *opening != 0; ++i, ++opening)
            if (i >= size || juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (juce::uint8) bytes[i]) !=
                                 (juce::juce_wchar) *opening)
                return false;

        return true;
    };

    return std::any_of (openings.begin(), openings.end(), beginsWith);
}

/** A web page where a catalogue was asked for. XML is what a catalogue is,
    so only HTML counts here.
*/
bool isHtmlPage (const juce::StringPairArray& headers, const juce::MemoryBlock& body)
{
    for (const auto& type : headerValues (headers, "Content-Type"))
        if (type.containsIgnoreCase ("html"))
            return true;

    return bodyBeginsWithAnyOf (body, { "<!doctype html", "<html" });
}

/** The body as text, when it is text from its first byte to its last:
    UTF-32 after its byte order mark, otherwise as every outside text is read
    (UTF-8, or UTF-16 after its mark); and no control character in it but
    tab, line feed and carriage return.
*/
std::optional<juce::String> textThroughout (const juce::MemoryBlock& body)
{
    const auto* bytes = static_cast<const juce::uint8*> (body.getData());
    const auto size = body.getSize();
    const auto bigEndian = size >= 4 && bytes[0] == 0x00 && bytes[1] == 0x00 && bytes[2] == 0xFE && bytes[3] == 0xFF;
    const auto littleEndian = size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0x00 && bytes[3] == 0x00;
    juce::String text;

    if (bigEndian || littleEndian)
    {
        if (size % 4 != 0)
            return std::nullopt;

        for (size_t i = 4; i < size; i += 4)
        {
            const auto c =
                bigEndian ? juce::ByteOrder::bigEndianInt (bytes + i) : juce::ByteOrder::littleEndianInt (bytes + i);

            if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                return std::nullopt;

            text += (juce::juce_wchar) c;
        }
    }
    else if (ordo::decodeOutsideText (body, text).failed())
    {
        return std::nullopt;
    }

    for (const auto c : text)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F))
            return std::nullopt;

    return text;
}

bool beginsWithByteOrderMark (const juce::MemoryBlock& body)
{
    const auto* bytes = static_cast<const juce::uint8*> (body.getData());
    const auto size = body.getSize();
    const auto opensWith = [&] (std::initializer_list<juce::uint8> mark)
    { return size >= mark.size() && std::equal (mark.begin(), mark.end(), bytes); };

    return opensWith ({ 0xEF, 0xBB, 0xBF }) || opensWith ({ 0xFF, 0xFE }) || opensWith ({ 0xFE, 0xFF }) ||
           opensWith ({ 0x00, 0x00, 0xFE, 0xFF });
}

/** Whether the body opens like a JSON document: "{" or "[" after blanks. */
bool opensLikeJson (const juce::String& text)
{
    const auto opening = text.trimCharactersAtStart (" \t\r\n");
    return opening.startsWithChar ('{') || opening.startsWithChar ('[');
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

ServerLimits imageDownloadLimits() noexcept
{
    // Five seconds to connect and start, then a quarter of a second for
    // each KiB of the largest image: about 4 KiB a second at the least.
    constexpr juce::int64 largestImage = imageSizeLimit - 1;
    constexpr auto kibibytes = (int) ((largestImage + 1023) / 1024);
    return { 5000 + 250 * kibibytes, largestImage };
}

juce::Result checkFirmwareServerUrl (const juce::String& text, juce::URL& baseUrl)
{
    const auto trimmed = text.trim();
    const auto quoted = "The firmware server \"" + trimmed + "\"";

    switch (judgeAddress (trimmed))
    {
        case AddressVerdict::allowed: break;
        case AddressVerdict::notAWebAddress: return juce::Result::fail (quoted + " is not a web address");
        case AddressVerdict::plainHttpElsewhere:
            return juce::Result::fail (quoted + " must be an https address (plain http only for this computer)");
        case AddressVerdict::placeholder:
            return juce::Result::fail (quoted + " is only a placeholder (" + addressRefusal (trimmed) +
                                       "): to use a firmware server, " + howToNameAServer());
    }

    baseUrl = juce::URL (trimmed.endsWithChar ('/') ? trimmed : trimmed + "/");
    return juce::Result::ok();
}

juce::File getUserSettingsFile()
{
#if JUCE_WINDOWS
    // Where a Windows user's programs keep their settings: the roaming
    // application-data folder, %APPDATA% (the system's own answer when the
    // variable is missing or not a full path).
    const auto appData = juce::SystemStats::getEnvironmentVariable ("APPDATA", {});
    const auto windowsFolder = juce::File::isAbsolutePath (appData)
                                   ? juce::File (appData)
                                   : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    return windowsFolder.getChildFile ("ordo").getChildFile ("ordo.conf");
#else
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto folder = configHome.startsWithChar ('/')
                            ? juce::File (configHome)
                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    return folder.getChildFile ("ordo").getChildFile ("ordo.conf");
#endif
}

juce::Result getFirmwareServerBaseUrl (juce::URL& baseUrl)
{
    juce::String configured;
    juce::StringArray lines;
    const auto settingsFile = getUserSettingsFile();

    // Read only when it is a regular file, and a few lines long: a FIFO
    // there would block the upgrader for ever. A file that cannot be read is
    // named, rather than taken for no setting, so that the user is not told
    // to add a line the file may hold already.
    if (settingsFile.exists())
    {
        juce::MemoryBlock contents;

        if (const auto read = ordo::readRegularFile (settingsFile, userSettingsSizeLimit, contents); read.failed())
            return juce::Result::fail ("The settings file " + settingsFile.getFullPathName() +
                                       " was not read: " + read.getErrorMessage());

        // Checked as every outside text is: the framework would read bytes
        // that are not UTF-8 as other characters, or past their end.
        juce::String text;

        if (const auto decoded = ordo::decodeOutsideText (contents, text); decoded.failed())
            return juce::Result::fail ("The settings file " + settingsFile.getFullPathName() + " was not read: " +
                                       decoded.getErrorMessage().replace ("is not XML", "is not text"));

        lines.addLines (text);
    }

    for (const auto& line : lines)
    {
        const auto content = line.upToFirstOccurrenceOf ("#", false, false);

        if (content.upToFirstOccurrenceOf ("=", false, false).trim() == "firmware-server")
            configured = content.fromFirstOccurrenceOf ("=", false, false).trim();
    }

    if (configured.isEmpty() && judgeAddress (defaultFirmwareServerBaseUrl) == AddressVerdict::placeholder)
        return juce::Result::fail ("No firmware server is set: " + howToNameAServer());

    const auto result =
        checkFirmwareServerUrl (configured.isNotEmpty() ? configured : defaultFirmwareServerBaseUrl, baseUrl);
    const auto path = settingsFile.getFullPathName();

    if (result.failed() && configured.isNotEmpty() && ! result.getErrorMessage().contains (path))
        return juce::Result::fail (result.getErrorMessage() + " (" + path + ")");

    return result;
}

juce::URL catalogueUrlFor (const juce::URL& baseUrl, int productId)
{
    const auto document = (productId == 94 || productId == 130) ? "firmware-special.xml" : "firmware.xml";
    return juce::URL (baseUrl.toString (false) + document);
}

bool isFirmwareServerAvailable (const juce::URL& url)
{
    return askAvailability (url, { firmwareServerTimeoutMs, 0 }, ServerClock::now()).wasOk();
}

juce::Result
fetchFirmwareCatalogue (const juce::URL& baseUrl, int productId, juce::ValueTree& catalogue, const ServerLimits& limits)
{
    const auto fail = [&catalogue] (const juce::Result& result)
    {
        catalogue.removeAllChildren (nullptr);
        return result;
    };

    if (productId < 0 || productId == unrecognisedProductId)
        return fail (juce::Result::fail (CatalogueText::unknownProduct));

    const auto url = catalogueUrlFor (baseUrl, productId);

    // Both requests share one deadline: the upgrader waits for the whole
    // fetch on the message thread.
    const auto started = ServerClock::now();
    bool answeredWrongly = false;
    const auto available = askAvailability (url, limits, started, &answeredWrongly);

    if (available.failed())
        return fail (failure (answeredWrongly ? CatalogueText::unreadable : CatalogueText::serverUnavailable,
                              available.getErrorMessage()));

    FirmwareServerRequest request (url, limits, started);
    const auto opened = request.open();

    if (opened.failed())
        return fail (failure (CatalogueText::noDocument, opened.getErrorMessage()));

    if (! isSuccess (request.getStatus()))
        return fail (failure (CatalogueText::noDocument,
                              "HTTP status " + juce::String (request.getStatus()) + ": " + request.getAddress()));

    juce::MemoryBlock body;
    const auto read = request.readBody (body);

    // A catalogue larger than any catalogue is not read any further, and
    // cannot be read as one.
    if (read.failed())
        return fail (failure (request.passedSizeLimit() ? CatalogueText::unreadable : CatalogueText::noDocument,
                              read.getErrorMessage()));

    if (isHtmlPage (request.getHeaders(), body))
        return fail (failure (CatalogueText::unreadable, "a web page, not a catalogue: " + request.getAddress()));

    const auto parsed = parseFirmwareCatalogue (body, productId, catalogue);

    // Why the document could not be read, and the address it came from.
    if (parsed.failed() && parsed.getErrorMessage().startsWith (CatalogueText::unreadable))
        return fail (failure (
            CatalogueText::unreadable,
            "not a catalogue document: " + request.getAddress() + " (" +
                parsed.getErrorMessage().fromFirstOccurrenceOf (" (", false, false).dropLastCharacters (1) + ")"));

    return parsed;
}

juce::Result parseFirmwareCatalogue (const juce::MemoryBlock& body, int productId, juce::ValueTree& catalogue)
{
    const auto notACatalogue = [&catalogue] (const juce::String& why)
    {
        catalogue.removeAllChildren (nullptr);
        return failure (CatalogueText::unreadable, why);
    };

    std::unique_ptr<juce::XmlElement> document;
    const auto parsed = ordo::parseXmlDocument (body, document);

    if (parsed.failed())
        return notACatalogue (parsed.getErrorMessage().replace ("the file", "the document"));

    const auto tree = juce::ValueTree::fromXml (*document);

    // Entries are the elements with a product id: a document with elements
    // but none of them an entry (a web page, say) is not a catalogue, and
    // must not read as one that has no firmware for this product.
    const auto isEntry = [] (const juce::ValueTree& child) { return child.hasProperty ("pid"); };

    if (! tree.isValid() || (tree.getNumChildren() > 0 && std::none_of (tree.begin(), tree.end(), isEntry)))
        return notACatalogue ("it has elements, but none of them is a firmware entry");

    catalogue = tree;

    // A product id is plain decimal without leading zeros, as the catalogue
    // writes it: "79abc", " 79", "079" or a number that only wraps round to
    // 79 names no product, and its entry is passed over as an element
    // without a pid is. The other products' entries in the same document
    // stay usable for them.
    const auto isForThisProduct = [productId] (const juce::ValueTree& entry)
    {
        return ordo::readPlainDecimal (entry["pid"].toString(), std::numeric_limits<int>::max(),
                                       ordo::LeadingZeros::refused) == productId;
    };

    juce::Array<juce::ValueTree> others;
    for (const auto& entry : catalogue)
        if (! isForThisProduct (entry))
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

bool isWebPage (const juce::StringPairArray& headers, const juce::MemoryBlock& body)
{
    for (const auto& type : headerValues (headers, "Content-Type"))
    {
        const auto lowered = type.toLowerCase();

        if (lowered.startsWith ("text/") || lowered.contains ("html") || lowered.contains ("xml"))
            return true;
    }

    return bodyBeginsWithAnyOf (body, { "<!doctype", "<html", "<head", "<body", "<?xml", "<!--" });
}

juce::String describeNonImage (const juce::StringPairArray& headers, const juce::MemoryBlock& body)
{
    if (isWebPage (headers, body))
        return "a web page";

    // The opening first, byte by byte: most images open with neither.
    const auto* bytes = static_cast<const char*> (body.getData());
    size_t start = 0;

    while (start < body.getSize() && std::strchr (" \t\r\n", bytes[start]) != nullptr && bytes[start] != 0)
        ++start;

    const auto jsonOpening = start < body.getSize() && (bytes[start] == '{' || bytes[start] == '[');

    if (! jsonOpening && ! beginsWithByteOrderMark (body))
        return {};

    const auto text = textThroughout (body);

    if (! text.has_value())
        return {};

    if (opensLikeJson (*text))
        return "a JSON document";

    const auto utf8 = text->toUTF8();

    if (isWebPage ({}, juce::MemoryBlock (utf8.getAddress(), utf8.sizeInBytes() - 1)))
        return "a web page";

    return "text";
}

juce::Result writeFirmwareFile (const juce::File& file, const juce::MemoryBlock& image)
{
    const ordo::SafeFileWriter writer (file);
    const auto written = writer.write (image.getData(), image.getSize());

    if (written.failed())
        return juce::Result::fail ("cannot write " + file.getFullPathName() + ": " + written.getErrorMessage());

    return juce::Result::ok();
}

//==============================================================================
FirmwareDownload::FirmwareDownload (const juce::URL& source, const juce::File& file, const ServerLimits& downloadLimits)
    : url (source)
    , target (file)
    , limits (downloadLimits)
{
    thread = std::thread ([this] { run(); });
}

FirmwareDownload::~FirmwareDownload()
{
    thread.join();
}

juce::String FirmwareDownload::refusalOf (const FirmwareServerRequest& request) const
{
    const auto where = ": " + request.getAddress();

    // Only a whole image is taken: a part (206), nothing (204) or any other
    // answer is not one.
    if (request.getStatus() != 200)
        return "HTTP status " + juce::String (request.getStatus()) + where;

    if (isWebPage (request.getHeaders(), {}))
        return "a web page, not a firmware image" + where;

    const auto lengths = headerValues (request.getHeaders(), "Content-Length");

    if (lengths.isEmpty())
        return "no Content-Length given" + where;

    if (lengths.size() > 1)
        return "more than one Content-Length (" + lengths.joinIntoString (", ") + ")" + where;

    const auto length = contentLengthOf (lengths[0]);

    if (! length.has_value())
        return "an unreadable Content-Length (" + lengths[0] + ")" + where;

    if (*length > limits.maxBytes)
        return "an image of " + ordo::sizeText (*length) + ", larger than the largest a unit takes (" +
               ordo::sizeText (limits.maxBytes) + ")" + where;

    return {};
}

void FirmwareDownload::run()
{
    result = [this]
    {
        FirmwareServerRequest request (url, limits);
        const auto opened = request.open();

        if (opened.failed())
            return failure (DownloadText::failed, opened.getErrorMessage());

        if (const auto refusal = refusalOf (request); refusal.isNotEmpty())
            return failure (DownloadText::failed, refusal);

        const auto read = request.readBody (image);

        if (read.failed())
            return failure (DownloadText::failed, read.getErrorMessage());

        // refusalOf() let only a readable Content-Length through.
        const auto expected = contentLengthOf (headerValues (request.getHeaders(), "Content-Length")[0]).value_or (0);

        // The body was read to its end (within the size limit), not only to
        // its announced length: an answer that runs past its length is not
        // the image the server meant, and its first part must not be taken
        // for it. The web library stops at the length of an answer whose
        // connection then closes, and keeps the rest to itself; an answer in
        // chunks it hands over whole, and that is caught here.
        if ((juce::int64) image.getSize() > expected)
            return failure (DownloadText::failed, "the answer ran past its Content-Length (" +
                                                      ordo::sizeText (expected) + "): " + request.getAddress());

        if ((juce::int64) image.getSize() < expected)
            return failure (DownloadText::failed, "the image arrived incomplete (" +
                                                      ordo::sizeText ((juce::int64) image.getSize()) + " of " +
                                                      ordo::sizeText (expected) + "): " + request.getAddress());

        if (const auto what = describeNonImage (request.getHeaders(), image); what.isNotEmpty())
            return failure (DownloadText::failed, what + ", not a firmware image: " + request.getAddress());

        if (target != juce::File())
            return writeFirmwareFile (target, image);

        return juce::Result::ok();
    }();

    if (result.failed())
        image.reset();

    finished = true;
}

juce::Result FirmwareDownload::getResult() const
{
    jassert (finished);
    return result;
}

juce::Result waitForDownload (FirmwareDownload& download)
{
    ordo::MessageLoopWait::until ([&download] { return download.isFinished(); }, ordo::MessageLoopWait::noDeadline,
                                  { 32, 32 });
    return download.getResult();
}
} // namespace varo

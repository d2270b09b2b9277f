#pragma once

#include "FirmwareServerRequest.h"
#include "ProductId.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <thread>

/*  The firmware catalogue on the maker's firmware server, the download of a
    firmware image from it, and the file-name rule for an image the user
    picks by hand.

    Every request to the firmware server ends by a deadline, however slowly
    the server answers: a catalogue fetch blocks the calling thread (the
    message thread in the upgrader) for at most catalogueLimits.totalMs. A
    download runs on a thread of its own; waitForDownload() keeps the message
    loop running while it waits, when it is called on the message thread.

    A failure's text starts with the upgrader's own message for it and, where
    the server is to blame, says why in brackets, naming the address:
    "Could not download firmware file (HTTP status 404: https://...)".
*/
namespace varo
{
/** The texts of a catalogue fetch, in the order they are checked. */
namespace CatalogueText
{
inline constexpr const char* unknownProduct = "Cannot fetch firmware details for Unknown product";
inline constexpr const char* serverUnavailable = "The firmware server is currently unavailable.";
inline constexpr const char* noDocument = "Error connecting to server";
inline constexpr const char* unreadable = "Could not read server response";
inline constexpr const char* noMatch = "No firmware matches in the server, please try again manually!";
} // namespace CatalogueText

/** A catalogue fetch, both of its requests together: a catalogue is a few
    KiB, so a server that needs longer than this, or sends more, is not
    serving one.
*/
inline constexpr ServerLimits catalogueLimits { 10000, 1024 * 1024 };

/** An image download: the largest image a loader takes (63,487 bytes) needs
    only seconds on the slowest line a user is likely to have; a server that
    takes longer is dripping, not sending.
*/
ServerLimits imageDownloadLimits() noexcept;

/** The maker's firmware server, built in; users may name another one. While
    it is a placeholder under the reserved .example domain, no request goes
    out until the user names a server.
*/
inline constexpr const char* defaultFirmwareServerBaseUrl = "https://firmware.varo-pro-audio.example/mira/";

/** Checks a firmware server base URL: https, or plain http to this computer
    only (localhost, 127.0.0.0/8, ::1), and no placeholder under .example.
    Gives the URL ending in a slash, or a failure saying why it cannot be used.
*/
juce::Result checkFirmwareServerUrl (const juce::String& text, juce::URL& baseUrl);

/** The user's settings file: $XDG_CONFIG_HOME/ordo/ordo.conf (or
    ~/.config/ordo/ordo.conf; on Windows %APPDATA%\ordo\ordo.conf), lines
    of "key = value"; "#" starts a comment.
*/
juce::File getUserSettingsFile();

/** The largest user settings file read: it holds a few lines. */
inline constexpr juce::int64 userSettingsSizeLimit = 64 * 1024;

/** The firmware server to use: "firmware-server" in the user's settings
    file, or the built-in one. Fails when the setting is not a usable URL,
    and, saying how to name one, when no server is set and the built-in one
    is only a placeholder. Fails, naming the file and why, when the settings
    file is there but is not a regular file, cannot be read or is larger
    than userSettingsSizeLimit; it is never written.
*/
juce::Result getFirmwareServerBaseUrl (juce::URL& baseUrl);

/** The catalogue document for a product: "firmware-special.xml" for the
    MiraPro X and XS, "firmware.xml" for the others.
*/
juce::URL catalogueUrlFor (const juce::URL& baseUrl, int productId);

/** True when a GET of the URL is answered with a 2xx status within the
    time-out (up to 5 redirects, each allowed by the address rule).
*/
bool isFirmwareServerAvailable (const juce::URL& url);

/** Fetches the catalogue and keeps the entries of the product, in document
    order. Ok when at least one is left; otherwise a failure whose text starts
    with one of the CatalogueText texts, with no entries left in `catalogue`.
*/
juce::Result fetchFirmwareCatalogue (const juce::URL& baseUrl,
                                     int productId,
                                     juce::ValueTree& catalogue,
                                     const ServerLimits& limits = catalogueLimits);

/** The same from the configured server. */
juce::Result fetchFirmwareCatalogue (int productId, juce::ValueTree& catalogue);

/** The second half of a fetch: reads a catalogue document and keeps the
    entries of the product, in document order. Ok when at least one is left;
    otherwise fails, with no entries left in `catalogue`, with
    CatalogueText::noMatch, or, for a body that is not a catalogue document,
    with CatalogueText::unreadable and why in brackets.
*/
juce::Result parseFirmwareCatalogue (const juce::MemoryBlock& body, int productId, juce::ValueTree& catalogue);

/** The image URL of a catalogue entry: the base URL and its "fw" path. */
juce::URL firmwareUrlOf (const juce::URL& baseUrl, const juce::ValueTree& entry);

/** Whether a hand-picked file name fits the product. Products without a
    rule take any file.
*/
bool firmwareFileMatchesProduct (int productId, const juce::String& fileName);

/** Whether an answer is a web page rather than an image: a text or HTML
    Content-Type, or a body that begins like an HTML or XML document.
*/
bool isWebPage (const juce::StringPairArray& headers, const juce::MemoryBlock& body);

/** What a downloaded body plainly is when it is not a firmware image: "a web
    page" (isWebPage), "a JSON document" or "text"; empty when it may be an
    image. A loader takes any bytes, so an opening alone refuses nothing:
    besides opening like a JSON document ("{" or "[" after blanks) or with a
    byte order mark (UTF-8, UTF-16 or UTF-32), the body must be text from its
    first byte to its last, strictly encoded and without a control character
    but tab, line feed and carriage return. A program for the unit's
    processor, with the zero and control bytes of its code, addresses and
    tables, is not; a server's error answer or a page is.
*/
juce::String describeNonImage (const juce::StringPairArray& headers, const juce::MemoryBlock& body);

/** Writes an image to a file as ordo::SafeFileWriter writes: a regular file
    through a temporary file beside it, renamed over the file only once it is
    whole, so that a failure leaves the file as it was; a symbolic link stays
    a link to the new image; a FIFO or a device is written into; a folder or
    a socket is refused. Fails with "cannot write <file>: <why>".
*/
juce::Result writeFirmwareFile (const juce::File& file, const juce::MemoryBlock& image);

//==============================================================================
/** A download of a firmware image, on a thread of its own. It succeeds only
    with status 200, exactly one Content-Length and a body of that length,
    neither shorter nor (where the web library lets it be seen) longer, which
    is not a web page, a JSON document or text (describeNonImage) and not
    larger than the largest image a loader takes. With a target file, the image is written there once it passed
    (writeFirmwareFile). Deleting it waits for the thread.
*/
class FirmwareDownload
{
public:
    FirmwareDownload (const juce::URL& url,
                      const juce::File& target = {},
                      const ServerLimits& limits = imageDownloadLimits());
    ~FirmwareDownload();

    bool isFinished() const noexcept { return finished; }

    /** Ok when the image arrived whole (and was written); valid once
        finished. Otherwise DownloadText::failed with the reason, or, when
        the target could not be written, "cannot write <target>: <why>".
    */
    juce::Result getResult() const;

    /** The image, once finished with success. */
    const juce::MemoryBlock& getImage() const noexcept { return image; }

private:
    void run();
    juce::String refusalOf (const FirmwareServerRequest& request) const;

    const juce::URL url;
    const juce::File target;
    const ServerLimits limits;
    std::atomic<bool> finished { false };
    juce::Result result = juce::Result::ok();
    juce::MemoryBlock image;
    std::thread thread;
};

/** Waits until the download has finished: in slices of 32 ms of the message
    loop on the message thread, else by sleeping. Returns its result.
*/
juce::Result waitForDownload (FirmwareDownload& download);

/** The texts of a download's failure, as the upgrader shows them. */
namespace DownloadText
{
inline constexpr const char* title = "Firmware Donwload";
inline constexpr const char* failed = "Could not download firmware file";
} // namespace DownloadText
} // namespace varo

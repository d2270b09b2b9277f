#pragma once

#include "ProductId.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <thread>

/*  The firmware catalogue on the maker's firmware server, the download of a
    firmware image from it, and the file-name rule for an image the user
    picks by hand.

    The catalogue requests block the calling thread (the message thread in
    the upgrader, for at most the 4-second time-out of each request). A
    download runs on a thread of its own; waitForDownload() keeps the message
    loop running while it waits, when it is called on the message thread.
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

/** The time-out of every request to the firmware server, in milliseconds. */
constexpr int firmwareServerTimeoutMs = 4000;

/** The maker's firmware server, built in; users may name another one. */
inline constexpr const char* defaultFirmwareServerBaseUrl = "https://firmware.varo-pro-audio.example/mira/";

/** Checks a firmware server base URL: https, or plain http to this computer
    only (localhost, 127.0.0.0/8, ::1). Gives the URL ending in a slash, or a
    failure saying why it cannot be used.
*/
juce::Result checkFirmwareServerUrl (const juce::String& text, juce::URL& baseUrl);

/** The user's settings file: $XDG_CONFIG_HOME/ordo/ordo.conf (or
    ~/.config/ordo/ordo.conf), lines of "key = value"; "#" starts a comment.
*/
juce::File getUserSettingsFile();

/** The firmware server to use: "firmware-server" in the user's settings
    file, or the built-in one. Fails when the setting is not a usable URL.
*/
juce::Result getFirmwareServerBaseUrl (juce::URL& baseUrl);

/** The catalogue document for a product: "firmware-special.xml" for the
    MiraPro X and XS, "firmware.xml" for the others.
*/
juce::URL catalogueUrlFor (const juce::URL& baseUrl, int productId);

/** True when a GET of the URL is answered with a 2xx status within the
    time-out (up to 5 redirects).
*/
bool isFirmwareServerAvailable (const juce::URL& url);

/** Fetches the catalogue and keeps the entries of the product, in document
    order. Ok when at least one is left; otherwise one of the CatalogueText
    texts, with no entries left in `catalogue`.
*/
juce::Result fetchFirmwareCatalogue (const juce::URL& baseUrl, int productId, juce::ValueTree& catalogue);

/** The same from the configured server. */
juce::Result fetchFirmwareCatalogue (int productId, juce::ValueTree& catalogue);

/** The image URL of a catalogue entry: the base URL and its "fw" path. */
juce::URL firmwareUrlOf (const juce::URL& baseUrl, const juce::ValueTree& entry);

/** Whether a hand-picked file name fits the product. Products without a
    rule take any file.
*/
bool firmwareFileMatchesProduct (int productId, const juce::String& fileName);

//==============================================================================
/** A download of a firmware image into a file, on a thread of its own. It
    succeeds only with a 2xx status and a body that arrived whole; a server
    error page is never taken for an image. Deleting it waits for the thread.
*/
class FirmwareDownload
{
public:
    FirmwareDownload (const juce::URL& url, const juce::File& target);
    ~FirmwareDownload();

    bool isFinished() const noexcept { return finished; }

    /** Ok when the image arrived whole; valid once finished. */
    juce::Result getResult() const;

private:
    void run();

    const juce::URL url;
    const juce::File target;
    std::atomic<bool> finished { false };
    juce::String error;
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

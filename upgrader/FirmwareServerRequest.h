#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>

/*  One GET on the firmware server, with the promises the upgrader makes to
    its users: no redirect takes a request where the firmware-server rule
    would not let it go; a request ends by its deadline however slowly the
    server sends; and no more of an answer is read than the caller can use.

    Redirects are followed here, one at a time, each to an address checked
    before anything is sent to it. A watchdog thread cancels the request when
    its deadline passes, so a server that stalls or drips cannot hold the
    caller (the message thread, for a catalogue) longer than that.
*/
namespace varo
{
using ServerClock = std::chrono::steady_clock;

/** What one exchange with the firmware server may take. */
struct ServerLimits
{
    /** The whole exchange, from the first connection to the last byte of
        the answer, redirects included.
    */
    int totalMs;

    /** The longest answer taken: reading stops as soon as it is passed. */
    juce::int64 maxBytes;
};

/** The time-out of a connection to the firmware server, in milliseconds. */
constexpr int firmwareServerTimeoutMs = 4000;

/** The most redirects one request follows. */
constexpr int maxServerRedirects = 5;

/** What the address rule says of an address. */
enum class AddressVerdict
{
    allowed,
    notAWebAddress,
    plainHttpElsewhere,
    placeholder,
};

/** The address rule: https, or plain http to this computer (localhost,
    127.0.0.0/8, ::1); and nothing under the reserved .example domain, where
    no server answers.
*/
AddressVerdict judgeAddress (const juce::String& address);

/** Why the address may not be asked, or empty when it may. */
juce::String addressRefusal (const juce::String& address);

/** Why a redirect may not be followed, or empty when it may: the target
    must pass the address rule, and a request that went over https never
    steps down to plain http.
*/
juce::String redirectRefusal (const juce::String& from, const juce::String& to);

/** The address a Location header leads to, seen from the address that sent it. */
juce::String resolveLocation (const juce::String& from, const juce::String& location);

/** The text of one header, whatever the case of its name; several lines of
    it are joined with ",". Empty when absent.
*/
juce::String headerText (const juce::StringPairArray& headers, const juce::String& name);

/** The values of one header, whatever the case of its name, whether it came
    once with a list ("5, 7") or on several lines; empty when absent.
*/
juce::StringArray headerValues (const juce::StringPairArray& headers, const juce::String& name);

//==============================================================================
class FirmwareServerRequest
{
public:
    /** The deadline is `limits.totalMs` after `started`, so that several
        requests can share one.
    */
    FirmwareServerRequest (const juce::URL& url,
                           const ServerLimits& limits,
                           ServerClock::time_point started = ServerClock::now());
    ~FirmwareServerRequest();

    /** Connects and follows redirects until an answer that is not one.
        Fails, with a reason that names the address, when the address or a
        redirect is refused, when nothing answers, after too many redirects,
        or when the deadline passes. Any status is an answer.
    */
    juce::Result open();

    /** The address that answered, after any redirects. */
    juce::String getAddress() const { return address; }
    int getStatus() const noexcept { return status; }
    const juce::StringPairArray& getHeaders() const noexcept { return headers; }

    /** Reads the answer's body, after a successful open(). Fails, with a
        reason naming the address, when the deadline passes, when the body is
        longer than the limit (nothing more is read), or when it broke off.
    */
    juce::Result readBody (juce::MemoryBlock& body);

    /** Whether readBody() stopped because the body passed the size limit. */
    bool passedSizeLimit() const noexcept { return tooLong; }

    /** Whether open() failed although a server was there: it took the
        connection but answered in another protocol, or its redirects went
        round. Such a server is not down, it is wrong.
    */
    bool serverAnsweredWrongly() const noexcept { return answeredWrongly; }

private:
    class Watchdog;

    /** Whether the system's libcurl can be loaded (asked once). */
    static bool webLibraryIsThere();

    void close();
    juce::String lateText() const;
    bool answersInAnotherProtocol() const;

    juce::String address;
    const ServerLimits limits;
    const ServerClock::time_point deadline;
    int status = 0;
    juce::StringPairArray headers;
    bool tooLong = false;
    bool answeredWrongly = false;
    std::unique_ptr<juce::WebInputStream> stream;
    std::unique_ptr<Watchdog> watchdog;

    JUCE_DECLARE_NON_COPYABLE (FirmwareServerRequest)
};
} // namespace varo

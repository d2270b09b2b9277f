#include "FirmwareServerRequest.h"

#include "io/PlainDecimal.h"
#include "io/SizeText.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#if ! defined(_WIN32)
#include <dlfcn.h>
#endif

namespace varo
{
namespace
{
struct AddressParts
{
    juce::String scheme, host;
};

/** The scheme and host of an address, cut the way a request would read it:
    the authority ends at the first "/", "?" or "#", and user information
    before an "@" is not part of the host.
*/
AddressParts partsOf (const juce::String& address)
{
    if (! address.contains ("://"))
        return {};

    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    const auto end = rest.indexOfAnyOf ("/?#");
    const auto authority = (end < 0 ? rest : rest.substring (0, end)).fromLastOccurrenceOf ("@", false, false);

    const auto host =
        authority.startsWithChar ('[')
            ? authority.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false)
            : authority.upToFirstOccurrenceOf (":", false, false);

    return { scheme, host.toLowerCase() };
}

bool isLoopbackHost (const juce::String& host)
{
    if (host == "localhost" || host == "::1")
        return true;

    const auto parts = juce::StringArray::fromTokens (host, ".", "");

    if (parts.size() != 4 || parts[0] != "127")
        return false;

    // Each part of a dotted address: one to three digits, at most 255.
    for (const auto& part : parts)
        if (part.length() > 3 || ! ordo::readPlainDecimal (part, 255).has_value())
            return false;

    return true;
}

/** The reserved .example domain: names there never lead to a server. */
bool isPlaceholderHost (const juce::String& host)
{
    const auto name = host.trimCharactersAtEnd (".");
    return name == "example" || name.endsWith (".example");
}

bool hasScheme (const juce::String& location)
{
    const auto colon = location.indexOfChar (':');
    const auto slash = location.indexOfAnyOf ("/?#");

    return colon > 0 && (slash < 0 || colon < slash) &&
           location.substring (0, colon).containsOnly (
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-");
}

juce::String secondsText (int ms)
{
    if (ms == 1000)
        return "1 second";

    return (ms % 1000 == 0 ? juce::String (ms / 1000) : juce::String (ms / 1000.0, 1)) + " seconds";
}

int msUntil (ServerClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - ServerClock::now()).count();
    return (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), (juce::int64) left);
}
} // namespace

AddressVerdict judgeAddress (const juce::String& address)
{
    // Blanks, control characters and backslashes are read differently by
    // different URL parsers; a firmware server's address never needs them.
    for (const auto c : address)
        if (c <= ' ' || c >= 0x7f || c == '\\')
            return AddressVerdict::notAWebAddress;

    const auto parts = partsOf (address);

    if ((parts.scheme != "https" && parts.scheme != "http") || parts.host.isEmpty())
        return AddressVerdict::notAWebAddress;

    if (parts.scheme == "http" && ! isLoopbackHost (parts.host))
        return AddressVerdict::plainHttpElsewhere;

    if (isPlaceholderHost (parts.host))
        return AddressVerdict::placeholder;

    return AddressVerdict::allowed;
}

juce::String addressRefusal (const juce::String& address)
{
    switch (judgeAddress (address))
    {
        case AddressVerdict::allowed: return {};
        case AddressVerdict::notAWebAddress: return "it is not a web address";
        case AddressVerdict::plainHttpElsewhere: return "plain http is only for this computer";
        case AddressVerdict::placeholder: return "no server answers under the reserved .example domain";
    }

    return {};
}

juce::String redirectRefusal (const juce::String& from, const juce::String& to)
{
    if (const auto refusal = addressRefusal (to); refusal.isNotEmpty())
        return refusal;

    if (partsOf (from).scheme == "https" && partsOf (to).scheme == "http")
        return "it leaves https for plain http";

    return {};
}

juce::String resolveLocation (const juce::String& from, const juce::String& location)
{
    const auto target = location.trim().upToFirstOccurrenceOf ("#", false, false);

    if (hasScheme (target))
        return target;

    const auto scheme = from.upToFirstOccurrenceOf ("://", false, false);

    if (target.startsWith ("//"))
        return scheme + ":" + target;

    const auto rest = from.fromFirstOccurrenceOf ("://", false, false);
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto origin = scheme + "://" + (authorityEnd < 0 ? rest : rest.substring (0, authorityEnd));
    const auto path = (authorityEnd < 0 ? juce::String ("/") : rest.substring (authorityEnd))
                          .upToFirstOccurrenceOf ("#", false, false)
                          .upToFirstOccurrenceOf ("?", false, false);

    if (target.startsWithChar ('/'))
        return origin + target;

    if (target.startsWithChar ('?') || target.isEmpty())
        return origin + path + target;

    return origin + path.upToLastOccurrenceOf ("/", true, false) + target;
}

juce::String headerText (const juce::StringPairArray& headers, const juce::String& name)
{
    juce::StringArray texts;
    const auto& keys = headers.getAllKeys();

    for (int i = 0; i < keys.size(); ++i)
    {
        // A header written without a blank after its colon reaches us whole,
        // as a key without a value.
        auto key = keys[i];
        auto value = headers.getAllValues()[i];

        if (key.containsChar (':'))
        {
            value = key.fromFirstOccurrenceOf (":", false, false) + value;
            key = key.upToFirstOccurrenceOf (":", false, false);
        }

        if (key.trim().equalsIgnoreCase (name))
            texts.add (value.trim());
    }

    return texts.joinIntoString (",");
}

juce::StringArray headerValues (const juce::StringPairArray& headers, const juce::String& name)
{
    const auto text = headerText (headers, name);
    juce::StringArray values;

    if (text.isNotEmpty())
        for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
            values.add (item.trim());

    return values;
}

//==============================================================================
/*  Cancels the request when its deadline passes. Cancelling makes a blocked
    connect or read return within a moment.
*/
class FirmwareServerRequest::Watchdog
{
public:
    Watchdog (juce::WebInputStream& streamToWatch, ServerClock::time_point cancelAt)
        : stream (streamToWatch)
    {
        thread = std::thread (
            [this, cancelAt]
            {
                std::unique_lock lock (mutex);

                if (! woken.wait_until (lock, cancelAt, [this] { return stopping; }))
                {
                    expired = true;
                    stream.cancel();
                }
            });
    }

    ~Watchdog() { stop(); }

    /** Stops watching; from then on the stream is its owner's alone. */
    void stop()
    {
        {
            const std::scoped_lock lock (mutex);
            stopping = true;
        }

        woken.notify_all();

        if (thread.joinable())
            thread.join();
    }

    bool hasExpired() const noexcept { return expired; }

private:
    juce::WebInputStream& stream;
    std::mutex mutex;
    std::condition_variable woken;
    bool stopping = false;
    std::atomic<bool> expired { false };
    std::thread thread;
};

//==============================================================================
FirmwareServerRequest::FirmwareServerRequest (const juce::URL& url,
                                              const ServerLimits& requestLimits,
                                              ServerClock::time_point started)
    : address (url.toString (true))
    , limits (requestLimits)
    , deadline (started + std::chrono::milliseconds (requestLimits.totalMs))
{
}

FirmwareServerRequest::~FirmwareServerRequest()
{
    close();
}

void FirmwareServerRequest::close()
{
    // The watchdog goes first: it must never cancel a stream being deleted.
    watchdog = nullptr;
    stream = nullptr;
}

bool FirmwareServerRequest::webLibraryIsThere()
{
#if defined(_WIN32)
    // On Windows the framework asks WinINet, which is part of the system.
    return true;
#else
    // The framework loads libcurl by these names, in this order, at the first
    // request, so that starting the programs never waits for it and the
    // libraries it pulls in; without it the framework would have nothing to
    // call. Opened here first, and for good: the framework closes its handle
    // at exit, and unloading libcurl and its TLS library while their global
    // state is alive is not safe (it also hides that state from the leak
    // checker, which then calls it lost).
    static const bool found = []
    {
        for (const auto* name : { "libcurl.so", "libcurl.so.4", "libcurl.so.3" })
            if (::dlopen (name, RTLD_LAZY | RTLD_NODELETE) != nullptr)
                return true;

        return false;
    }();

    return found;
#endif
}

juce::String FirmwareServerRequest::lateText() const
{
    return "no complete answer within " + secondsText (limits.totalMs) + ": " + address;
}

juce::Result FirmwareServerRequest::open()
{
    if (const auto refusal = addressRefusal (address); refusal.isNotEmpty())
        return juce::Result::fail ("refused " + address + ": " + refusal);

    if (! webLibraryIsThere())
        return juce::Result::fail ("cannot ask " + address +
                                   ": the system's web library, libcurl (package libcurl4), is not installed");

    for (int redirects = 0;; ++redirects)
    {
        close();
        status = 0;
        headers.clear();

        const auto remainingMs = msUntil (deadline);

        if (remainingMs <= 0)
            return juce::Result::fail (lateText());

        stream = std::make_unique<juce::WebInputStream> (juce::URL (address), false);
        stream->withConnectionTimeout (juce::jmin (firmwareServerTimeoutMs, remainingMs)).withNumRedirectsToFollow (0);
        watchdog = std::make_unique<Watchdog> (*stream, deadline);

        const auto connected = stream->connect (nullptr);

        if (watchdog->hasExpired())
            return juce::Result::fail (lateText());

        if (connected)
        {
            status = stream->getStatusCode();
            headers = stream->getResponseHeaders();
        }

        if (status <= 0)
        {
            if (answersInAnotherProtocol())
            {
                answeredWrongly = true;
                return juce::Result::fail ("no HTTP answer from " + address);
            }

            return juce::Result::fail ("no answer from " + address);
        }

        const auto location = headerText (headers, "Location");
        const auto isRedirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;

        if (! isRedirect || location.isEmpty())
            return juce::Result::ok();

        if (redirects == maxServerRedirects)
        {
            answeredWrongly = true;
            return juce::Result::fail ("more than " + juce::String (maxServerRedirects) + " redirects, the last from " +
                                       address);
        }

        const auto target = resolveLocation (address, location);

        if (const auto refusal = redirectRefusal (address, target); refusal.isNotEmpty())
            return juce::Result::fail ("refused the redirect to " + target + ": " + refusal);

        address = target;
    }
}

bool FirmwareServerRequest::answersInAnotherProtocol() const
{
    // Asked only after the request found no answer. Something that takes the
    // connection and then speaks first (as most other protocols do), or
    // answers a request in anything but HTTP, is a server that is there but
    // wrong; silence or no connection at all is a server that is down.
    const juce::URL url (address);
    const auto port = url.getPort() > 0 ? url.getPort() : (address.startsWithIgnoreCase ("https:") ? 443 : 80);
    const auto probeDeadline =
        juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmin (1000, msUntil (deadline));
    const auto remaining = [&]
    { return (int) (probeDeadline - juce::jmin (probeDeadline, juce::Time::getMillisecondCounter())); };

    juce::StreamingSocket socket;

    if (remaining() <= 0 || ! socket.connect (url.getDomain(), port, remaining()))
        return false;

    if (socket.waitUntilReady (true, juce::jmin (300, remaining())) != 1)
    {
        const juce::String request ("HEAD / HTTP/1.0\r\n\r\n");
        socket.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());

        if (socket.waitUntilReady (true, remaining()) != 1)
            return false;
    }

    char opening[5] = {};
    return socket.read (opening, 5, false) > 0 && std::memcmp (opening, "HTTP/", 5) != 0;
}

juce::Result FirmwareServerRequest::readBody (juce::MemoryBlock& body)
{
    body.reset();

    if (stream == nullptr)
        return juce::Result::fail ("no answer from " + address);

    constexpr int chunkSize = 8192;
    juce::HeapBlock<char> chunk (chunkSize);
    tooLong = false;

    for (;;)
    {
        const auto room = limits.maxBytes + 1 - (juce::int64) body.getSize();
        const auto got = stream->read (chunk, (int) juce::jmin<juce::int64> (chunkSize, room));

        if (got <= 0)
            break;

        body.append (chunk, (size_t) got);

        if ((juce::int64) body.getSize() > limits.maxBytes)
        {
            tooLong = true;
            break;
        }
    }

    watchdog->stop();
    const auto late = watchdog->hasExpired();
    const auto brokenOff = ! tooLong && stream->isError();
    close();

    if (late)
        return juce::Result::fail (lateText());

    if (tooLong)
        return juce::Result::fail ("longer than " + ordo::sizeText (limits.maxBytes) + ": " + address);

    if (brokenOff)
        return juce::Result::fail ("the answer broke off: " + address);

    return juce::Result::ok();
}
} // namespace varo

#include "UsbUnitPort.h"

#if defined(__linux__)

#include "UsbGadget.h"

#include "platform/detail/MidiByteParser.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

/*  Threads: the main thread plugs the gadget in and out and sends on the raw
    MIDI device; the port's own thread reads it and parses the bytes into
    messages. A pipe wakes that thread when the port goes.
*/
namespace
{
/** How long the gadget's raw MIDI device may take to appear once plugged. */
constexpr int appearanceTimeoutMs = 5000;
constexpr int appearancePollMs = 20;

class UsbUnitPort final : public UnitPort
{
public:
    UsbUnitPort (UsbGadget& usbGadget, UnitPort::Listener& unitListener)
        : gadget (usbGadget)
        , listener (unitListener)
        , parser ([this] (const juce::MidiMessage& message) { listener.messageReceived (message); })
    {
    }

    ~UsbUnitPort() override
    {
        if (reader.joinable())
        {
            stopping = true;
            const char wake = 0;
            [[maybe_unused]] const auto written = ::write (wakePipe[1], &wake, 1);
            reader.join();
        }

        for (const auto fd : wakePipe)
            if (fd >= 0)
                ::close (fd);

        // The device closes before the cable is pulled: the card can go at once.
        if (input != nullptr)
            snd_rawmidi_close (input);

        if (output != nullptr)
            snd_rawmidi_close (output);

        if (pluggedIn)
            gadget.unplug();
    }

    bool open (const juce::String& name, juce::String& error)
    {
        if (! gadget.plugIn (name, error))
            return false;

        pluggedIn = true;

        // The raw MIDI device appears once the controller bound the gadget.
        int card = -ENODEV;

        for (int waited = 0; waited < appearanceTimeoutMs && card < 0; waited += appearancePollMs)
        {
            card = snd_card_get_index (UsbGadget::cardId);

            if (card < 0)
                ::usleep (appearancePollMs * 1000);
        }

        if (card < 0)
        {
            error = juce::String ("the gadget's sound card \"") + UsbGadget::cardId + "\" did not appear";
            return false;
        }

        const auto device = "hw:" + juce::String (card) + ",0";

        if (const auto result = snd_rawmidi_open (&input, &output, device.toRawUTF8(), SND_RAWMIDI_NONBLOCK);
            result < 0)
        {
            input = output = nullptr;
            error = "the gadget's raw MIDI device " + device + " cannot be opened (" + snd_strerror (result) + ")";
            return false;
        }

        if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            error = "no pipe for the port's thread";
            return false;
        }

        location = "USB gadget on " + gadget.getControllerName() + ", raw MIDI " + device;
        reader = std::thread ([this] { read(); });
        return true;
    }

    void send (const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> guard (sendLock);
        const auto size = (size_t) message.getRawDataSize();

        // Half a message would garble what follows: one that does not fit in
        // the function's buffer is dropped whole.
        snd_rawmidi_status_t* status = nullptr;
        snd_rawmidi_status_alloca (&status);

        if (snd_rawmidi_status (output, status) < 0 || snd_rawmidi_status_get_avail (status) < size)
            return;

        snd_rawmidi_write (output, message.getRawData(), size);
    }

    juce::String describeLocation() const override { return location; }

private:
    /** The port's thread. */
    void read()
    {
        const auto count = snd_rawmidi_poll_descriptors_count (input);
        std::vector<pollfd> fds ((size_t) count + 1);
        snd_rawmidi_poll_descriptors (input, fds.data() + 1, (unsigned int) count);
        fds[0] = { wakePipe[0], POLLIN, 0 };

        juce::uint8 bytes[256];

        while (! stopping)
        {
            if (::poll (fds.data(), (nfds_t) fds.size(), -1) <= 0)
                continue;

            auto size = snd_rawmidi_read (input, bytes, sizeof (bytes));

            for (; size > 0; size = snd_rawmidi_read (input, bytes, sizeof (bytes)))
                parser.push (bytes, (size_t) size, juce::Time::getMillisecondCounterHiRes() / 1000.0);

            // The device went from under the unit (the gadget was unplugged
            // from outside): nothing more will come.
            if (size < 0 && size != -EAGAIN)
                return;
        }
    }

    UsbGadget& gadget;
    UnitPort::Listener& listener;
    bool pluggedIn = false;
    snd_rawmidi_t* input = nullptr;
    snd_rawmidi_t* output = nullptr;     // under sendLock
    ordo::detail::MidiByteParser parser; // the port's thread
    juce::String location;
    std::mutex sendLock;
    int wakePipe[2] { -1, -1 };
    std::atomic<bool> stopping { false };
    std::thread reader;
};
} // namespace

std::unique_ptr<UsbUnitPortTransport> UsbUnitPortTransport::create (juce::String& error)
{
    auto gadget = UsbGadget::create ("Varo", error);

    if (gadget == nullptr)
        return nullptr;

    return std::unique_ptr<UsbUnitPortTransport> (new UsbUnitPortTransport (std::move (gadget)));
}

UsbUnitPortTransport::UsbUnitPortTransport (std::unique_ptr<UsbGadget> usbGadget)
    : gadget (std::move (usbGadget))
{
}

UsbUnitPortTransport::~UsbUnitPortTransport() = default;

std::unique_ptr<UnitPort>
UsbUnitPortTransport::publish (const juce::String& name, UnitPort::Listener& listener, juce::String& error)
{
    auto port = std::make_unique<UsbUnitPort> (*gadget, listener);

    if (! port->open (name, error))
        return nullptr;

    return port;
}

#endif

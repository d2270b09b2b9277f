#include "SequencerUnitPort.h"

#if ORDO_HAS_SEQUENCER_UNIT_PORTS

#include "platform/detail/MidiByteParser.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

/*  Threads: the main thread makes and deletes the port and sends on it; the
    port's own thread reads the sequencer, turns its events into MIDI bytes
    and those into messages (MidiByteParser, as for a cable), and watches the
    number of subscribers. A pipe wakes that thread when the port goes.
*/
namespace
{
constexpr int subscriberCheckMs = 100;

/** Largest message sent as one event; a System Exclusive message is sent
    whole, as one variable-length event.
*/
constexpr long encoderBufferSize = 256;

class SequencerUnitPort final : public UnitPort
{
public:
    SequencerUnitPort (UnitPort::Listener& unitListener, int slowReaderInterval, const juce::String& nameOfPort)
        : listener (unitListener)
        , slowReaderIntervalMs (slowReaderInterval)
        , portName (nameOfPort)
        , parser ([this] (const juce::MidiMessage& message) { listener.messageReceived (message); })
    {
    }

    ~SequencerUnitPort() override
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

        if (encoder != nullptr)
            snd_midi_event_free (encoder);

        if (decoder != nullptr)
            snd_midi_event_free (decoder);

        // Closing the client removes its port: the unit is gone.
        if (sequencer != nullptr)
            snd_seq_close (sequencer);
    }

    bool open (const juce::String& name, juce::String& error)
    {
        if (const auto result = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK); result < 0)
        {
            sequencer = nullptr;
            error = juce::String ("the ALSA sequencer cannot be opened (") + snd_strerror (result) +
                    "; is the snd-seq module loaded?)";
            return false;
        }

        snd_seq_set_client_name (sequencer, name.toRawUTF8());

        // A slow reader takes the kernel's events a few at a time, so that
        // the queue towards it fills in the kernel, not in this program.
        if (slowReaderIntervalMs > 0)
            snd_seq_set_input_buffer_size (sequencer, sizeof (snd_seq_event_t) + encoderBufferSize);

        port = snd_seq_create_simple_port (
            sequencer, portName.toRawUTF8(),
            SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT);

        if (port < 0)
        {
            error = juce::String ("the sequencer port cannot be made (") + snd_strerror (port) + ")";
            return false;
        }

        if (snd_midi_event_new (encoderBufferSize, &encoder) < 0 ||
            snd_midi_event_new (encoderBufferSize, &decoder) < 0)
        {
            error = "out of memory";
            return false;
        }

        // Each message is encoded on its own: no running status between them.
        snd_midi_event_no_status (decoder, 1);

        if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            error = "no pipe for the port's thread";
            return false;
        }

        location = "sequencer port " + juce::String (snd_seq_client_id (sequencer)) + ":" + juce::String (port) +
                   " \"" + portName + "\"";
        reader = std::thread ([this] { read(); });
        return true;
    }

    void send (const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> guard (sendLock);

        snd_seq_event_t event;
        snd_seq_ev_clear (&event);

        if (message.isSysEx())
        {
            // snd_seq_ev_set_sysex(), without its sign conversions.
            event.type = SND_SEQ_EVENT_SYSEX;
            event.flags = (unsigned char) ((event.flags & ~(unsigned) SND_SEQ_EVENT_LENGTH_MASK) |
                                           (unsigned) SND_SEQ_EVENT_LENGTH_VARIABLE);
            event.data.ext.len = (unsigned int) message.getRawDataSize();
            event.data.ext.ptr = const_cast<juce::uint8*> (message.getRawData());
        }
        else
        {
            snd_midi_event_reset_encode (encoder);

            if (snd_midi_event_encode (encoder, message.getRawData(), message.getRawDataSize(), &event) <= 0 ||
                event.type == SND_SEQ_EVENT_NONE)
                return;
        }

        snd_seq_ev_set_source (&event, (unsigned char) port);
        snd_seq_ev_set_subs (&event);
        snd_seq_ev_set_direct (&event);

        // A subscriber whose queue is full misses the message, whole, as it
        // would miss it from the unit's cable.
        snd_seq_event_output_direct (sequencer, &event);
    }

    juce::String describeLocation() const override { return location; }

private:
    /** The port's thread. */
    void read()
    {
        const auto count = snd_seq_poll_descriptors_count (sequencer, POLLIN);
        std::vector<pollfd> fds ((size_t) count + 1);
        snd_seq_poll_descriptors (sequencer, fds.data() + 1, (unsigned int) count, POLLIN);
        fds[0] = { wakePipe[0], POLLIN, 0 };

        while (! stopping)
        {
            checkSubscribers();

            if (::poll (fds.data(), (nfds_t) fds.size(), subscriberCheckMs) <= 0)
                continue;

            snd_seq_event_t* event = nullptr;
            int result = 0;

            while (! stopping && (result = snd_seq_event_input (sequencer, &event)) >= 0 && event != nullptr)
            {
                take (*event);

                if (slowReaderIntervalMs > 0)
                {
                    checkSubscribers();
                    pollfd wake { wakePipe[0], POLLIN, 0 };
                    ::poll (&wake, 1, slowReaderIntervalMs);
                }
            }

            // Once the queue towards the port refused an event, the kernel
            // drops everything it still held for the port at the next read:
            // a unit that reads too slowly loses more than the refused ones.
            if (result == -ENOSPC)
                std::cerr << "mira-sim: port \"" << portName
                          << "\": the sequencer's queue towards the unit overflowed; the kernel dropped what it held"
                          << std::endl;
        }
    }

    /** The port's thread: one event, as MIDI bytes into the parser. */
    void take (const snd_seq_event_t& event)
    {
        if (event.dest.port != port)
            return;

        const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;

        if (event.type == SND_SEQ_EVENT_SYSEX)
        {
            // A long System Exclusive message may come in several events.
            parser.push (static_cast<const juce::uint8*> (event.data.ext.ptr), event.data.ext.len, now);
            return;
        }

        juce::uint8 bytes[16];
        const auto size = snd_midi_event_decode (decoder, bytes, sizeof (bytes), &event);

        if (size > 0)
            parser.push (bytes, (size_t) size, now);
    }

    /** The port's thread: tells the listener when the number of programs that
        hear the port changed.
    */
    void checkSubscribers()
    {
        snd_seq_query_subscribe_t* query = nullptr;
        snd_seq_query_subscribe_alloca (&query);
        snd_seq_addr_t address { (unsigned char) snd_seq_client_id (sequencer), (unsigned char) port };
        snd_seq_query_subscribe_set_root (query, &address);
        snd_seq_query_subscribe_set_type (query, SND_SEQ_QUERY_SUBS_READ);
        snd_seq_query_subscribe_set_index (query, 0);

        const auto count =
            snd_seq_query_port_subscribers (sequencer, query) >= 0 ? snd_seq_query_subscribe_get_num_subs (query) : 0;

        if (count != subscribers)
        {
            subscribers = count;
            listener.connectionsChanged (count);
        }
    }

    UnitPort::Listener& listener;
    const int slowReaderIntervalMs;
    snd_seq_t* sequencer = nullptr;
    int port = -1;
    const juce::String portName;
    juce::String location;
    snd_midi_event_t* encoder = nullptr; // under sendLock
    snd_midi_event_t* decoder = nullptr; // the port's thread
    ordo::detail::MidiByteParser parser; // the port's thread
    int subscribers = 0;                 // the port's thread
    std::mutex sendLock;
    int wakePipe[2] { -1, -1 };
    std::atomic<bool> stopping { false };
    std::thread reader;
};
} // namespace

SequencerUnitPortTransport::SequencerUnitPortTransport (int slowReaderInterval)
    : slowReaderIntervalMs (slowReaderInterval)
{
}

void SequencerUnitPortTransport::renamePortOf (const juce::String& clientName, const juce::String& portName)
{
    renamedClient = clientName;
    renamedPort = portName;
}

std::unique_ptr<UnitPort>
SequencerUnitPortTransport::publish (const juce::String& name, UnitPort::Listener& listener, juce::String& error)
{
    const auto portName = renamedPort.isNotEmpty() && name == renamedClient ? renamedPort : name + " MIDI 1";
    auto unitPort = std::make_unique<SequencerUnitPort> (listener, slowReaderIntervalMs, portName);

    if (! unitPort->open (name, error))
        return nullptr;

    return unitPort;
}

#endif

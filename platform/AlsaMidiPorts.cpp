#include "AlsaMidiPorts.h"

#if ORDO_HAS_ALSA_MIDI_PORTS

#include "detail/MidiByteParser.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ordo
{
namespace
{
double arrivalTime()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

/** struct snd_seq_client_pool of the kernel's sequencer interface (the
    kernel's own header cannot be included beside alsa-lib's, which names its
    types the same).
*/
struct KernelClientPool
{
    int client;
    int outputPool;
    int inputPool;
    int outputRoom;
    int outputFree;
    int inputFree;
    char reserved[64];
};

static_assert (sizeof (KernelClientPool) == 88);

/** A port of another client, as listed. */
struct ListedPort
{
    juce::String name;
    snd_seq_addr_t address;
};

/** What hears of the ports Ordo's client owns: the reader thread hands
    each its events and the news that the other end went away.
*/
class Endpoint
{
public:
    virtual ~Endpoint() = default;

    /** An event that came to this endpoint's own port. */
    virtual void eventArrived (const snd_seq_event_t&) {}

    /** The other end's port is gone. */
    virtual void targetGone() = 0;
};

/** Ordo's sequencer client: one for the whole program. Listing, making ports
    and sending go through it on any thread (under its lock); one thread of its
    own reads what the sequencer delivers: the announcements of ports that go,
    and the events for the inputs.
*/
class Sequencer
{
public:
    /** The client; null when there is no sequencer. */
    static Sequencer* get()
    {
        static std::mutex creation;
        static std::unique_ptr<Sequencer> instance;

        const std::scoped_lock lock (creation);

        // Without the sequencer alsa-lib would print an error line at every
        // attempt: there is nothing to ask it.
        if (instance == nullptr && ::access ("/dev/snd/seq", F_OK) == 0)
        {
            auto created = std::unique_ptr<Sequencer> (new Sequencer());

            if (created->seq != nullptr)
                instance = std::move (created);
        }

        return instance.get();
    }

    ~Sequencer()
    {
        if (seq == nullptr)
            return;

        stopping = true;
        wake();
        if (reader.joinable())
            reader.join();

        snd_seq_close (seq);

        for (auto wakeFd : wakeFds)
            if (wakeFd >= 0)
                ::close (wakeFd);
    }

    std::vector<ListedPort> list (unsigned int capabilities)
    {
        const std::scoped_lock lock (seqLock);
        std::vector<ListedPort> ports;

        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca (&client);
        snd_seq_port_info_alloca (&port);

        snd_seq_client_info_set_client (client, -1);

        while (snd_seq_query_next_client (seq, client) >= 0)
        {
            const auto clientId = snd_seq_client_info_get_client (client);

            if (clientId == SND_SEQ_CLIENT_SYSTEM || clientId == ownClient)
                continue;

            snd_seq_port_info_set_client (port, clientId);
            snd_seq_port_info_set_port (port, -1);

            while (snd_seq_query_next_port (seq, port) >= 0)
            {
                const auto caps = snd_seq_port_info_get_capability (port);

                if ((caps & capabilities) != capabilities || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                    continue;

                ports.push_back (
                    { juce::String::fromUTF8 (snd_seq_port_info_get_name (port)), *snd_seq_port_info_get_addr (port) });
            }
        }

        return ports;
    }

    /** A port of Ordo's client for one open port; -1 when none can be made. */
    int makePort (const char* name, unsigned int capabilities, Endpoint& endpoint, snd_seq_addr_t target)
    {
        int port = -1;
        {
            const std::scoped_lock lock (seqLock);
            port = snd_seq_create_simple_port (seq, name, capabilities,
                                               SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        }

        if (port < 0)
            return -1;

        // Never with seqLock held: the reader holds endpointsLock while an
        // endpoint, told of an event, may list the ports.
        const std::scoped_lock endpointLock (endpointsLock);
        endpoints[port] = { &endpoint, target };
        return port;
    }

    /** Removes the port; when this returns, no event is being handed to its
        endpoint (unless this is that very hand-over, on the reader thread).
    */
    void removePort (int port)
    {
        {
            const std::scoped_lock endpointLock (endpointsLock);
            endpoints.erase (port);
        }

        const std::scoped_lock lock (seqLock);
        snd_seq_delete_simple_port (seq, port);
    }

    /** Subscribes the port of ours to what the other port sends. */
    bool connectFrom (int port, snd_seq_addr_t source)
    {
        const std::scoped_lock lock (seqLock);
        return snd_seq_connect_from (seq, port, source.client, source.port) >= 0;
    }

    /** Subscribes the other port to what the port of ours sends. */
    bool connectTo (int port, snd_seq_addr_t destination)
    {
        const std::scoped_lock lock (seqLock);
        return snd_seq_connect_to (seq, port, destination.client, destination.port) >= 0;
    }

    /** True while a port is at that address. */
    bool exists (snd_seq_addr_t address)
    {
        const std::scoped_lock lock (seqLock);
        snd_seq_port_info_t* info;
        snd_seq_port_info_alloca (&info);
        return snd_seq_get_any_port_info (seq, address.client, address.port, info) >= 0;
    }

    /** True when the client at that address can take an event of this many
        cells now. A program's client has a queue of its own: an event that
        does not fit is refused, and the sequencer then also empties that
        queue at the program's next read, losing what was waiting there. So
        the room is looked at before writing. A kernel client (a USB unit's
        driver) has no such queue and always has room here.
    */
    bool hasRoom (snd_seq_addr_t address, int cells)
    {
        // alsa-lib asks only about the caller's own pool: the sequencer's
        // request itself (SNDRV_SEQ_IOCTL_GET_CLIENT_POOL) takes any client.
        KernelClientPool pool {};
        pool.client = address.client;

        if (::ioctl (fd, _IOWR ('S', 0x4b, KernelClientPool), &pool) < 0)
            return true; // the write will say what is wrong

        return pool.inputPool == 0 || pool.inputFree >= cells;
    }

    /** One attempt to hand the event to the sequencer: 0 when it took it,
        else the negative error (-EAGAIN: no room now).
    */
    int write (snd_seq_event_t& event)
    {
        const std::scoped_lock lock (seqLock);
        const auto result = snd_seq_event_output_direct (seq, &event);
        return result < 0 ? result : 0;
    }

    /** Waits up to timeoutMs for room to write. */
    void waitForRoom (int timeoutMs)
    {
        std::vector<pollfd> fds;
        {
            const std::scoped_lock lock (seqLock);
            fds.resize ((size_t) snd_seq_poll_descriptors_count (seq, POLLOUT));
            snd_seq_poll_descriptors (seq, fds.data(), (unsigned int) fds.size(), POLLOUT);
        }
        ::poll (fds.data(), (nfds_t) fds.size(), timeoutMs);
    }

private:
    Sequencer()
    {
        if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        {
            seq = nullptr;
            return;
        }

        snd_seq_set_client_name (seq, "Ordo");
        ownClient = snd_seq_client_id (seq);

        // The most events the sequencer keeps waiting for the reader: a unit
        // that floods its port must not fill the queue, which the sequencer
        // would then empty, announcements and all.
        snd_seq_set_client_pool_input (seq, 2000);

        pollfd descriptor {};
        if (snd_seq_poll_descriptors (seq, &descriptor, 1, POLLIN) == 1)
            fd = descriptor.fd;

        // What goes away is announced on the system client's announce port.
        announcePort =
            snd_seq_create_simple_port (seq, "Ordo announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                        SND_SEQ_PORT_TYPE_APPLICATION);
        if (announcePort >= 0)
            snd_seq_connect_from (seq, announcePort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);

        if (::pipe2 (wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
            wakeFds[0] = wakeFds[1] = -1;

        reader = std::thread ([this] { run(); });
    }

    void wake()
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (wakeFds[1], &byte, 1);
    }

    void run()
    {
        std::vector<pollfd> fds ((size_t) snd_seq_poll_descriptors_count (seq, POLLIN));
        snd_seq_poll_descriptors (seq, fds.data(), (unsigned int) fds.size(), POLLIN);
        fds.push_back ({ wakeFds[0], POLLIN, 0 });

        while (! stopping)
        {
            if (::poll (fds.data(), (nfds_t) fds.size(), -1) < 0 && errno != EINTR)
                return;

            if (stopping)
                return;

            // Only this thread reads events: the input buffer is its own.
            for (;;)
            {
                snd_seq_event_t* event = nullptr;
                const auto result = snd_seq_event_input (seq, &event);

                if (result == -ENOSPC)
                    continue; // the kernel's queue overflowed; what follows is read on

                if (result < 0 || event == nullptr)
                    break;

                dispatch (*event);
            }
        }
    }

    void dispatch (const snd_seq_event_t& event)
    {
        const std::scoped_lock endpointLock (endpointsLock);

        if (event.dest.port == announcePort)
        {
            // An input cut off from its unit by someone else (aconnect -d)
            // hears nothing more, as if the unit had gone.
            if (event.type == SND_SEQ_EVENT_PORT_UNSUBSCRIBED && event.data.connect.dest.client == ownClient)
            {
                const auto found = endpoints.find (event.data.connect.dest.port);
                const auto sender = event.data.connect.sender;

                if (found != endpoints.end() && found->second.target.client == sender.client &&
                    found->second.target.port == sender.port)
                    found->second.endpoint->targetGone();

                return;
            }

            if (event.type != SND_SEQ_EVENT_PORT_EXIT && event.type != SND_SEQ_EVENT_CLIENT_EXIT)
                return;

            const auto gone = event.data.addr;
            const auto wholeClient = event.type == SND_SEQ_EVENT_CLIENT_EXIT;

            // Copied first: an endpoint told may close its port at once.
            std::vector<Endpoint*> told;
            for (const auto& [port, entry] : endpoints)
                if (entry.target.client == gone.client && (wholeClient || entry.target.port == gone.port))
                    told.push_back (entry.endpoint);

            for (auto* endpoint : told)
                if (isRegistered (endpoint))
                    endpoint->targetGone();

            return;
        }

        const auto found = endpoints.find (event.dest.port);

        if (found != endpoints.end())
            found->second.endpoint->eventArrived (event);
    }

    bool isRegistered (Endpoint* endpoint) const
    {
        for (const auto& [port, entry] : endpoints)
            if (entry.endpoint == endpoint)
                return true;
        return false;
    }

    struct Entry
    {
        Endpoint* endpoint = nullptr;
        snd_seq_addr_t target {};
    };

    snd_seq_t* seq = nullptr;
    int fd = -1;
    int ownClient = -1;
    int announcePort = -1;
    std::mutex seqLock;

    // Recursive: an endpoint told on the reader thread may close its port.
    std::recursive_mutex endpointsLock;
    std::map<int, Entry> endpoints;

    int wakeFds[2] { -1, -1 };
    std::atomic<bool> stopping { false };
    std::thread reader;
};

//==============================================================================
class AlsaMidiOutputPort final : public MidiOutputPort, private Endpoint
{
public:
    AlsaMidiOutputPort (Sequencer& client, const ListedPort& unitPort)
        : sequencer (client)
        , name (unitPort.name)
        , target (unitPort.address)
    {
        // Not offered to other programs (nor to another Ordo's lists): it
        // only sends to the unit.
        ownPort = sequencer.makePort ("Ordo output", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT, *this, target);

        // A USB unit's driver opens its device only for a subscriber: events
        // sent straight to its port before that are refused (ENODEV). The
        // events still go straight to the unit's port, not to subscribers.
        if (ownPort >= 0 && ! sequencer.connectTo (ownPort, target))
        {
            sequencer.removePort (ownPort);
            ownPort = -1;
        }
        snd_midi_event_new (16, &encoder);
    }

    ~AlsaMidiOutputPort() override
    {
        if (ownPort >= 0)
        {
            // Ending the subscription puts a notice of it into the unit's
            // queue. Into a full queue it would be refused, and the sequencer
            // would then empty the queue: the last messages of a transfer
            // that said "Done!" would never reach a unit that reads slowly.
            // So the notice waits for room, as a message does.
            if (connected)
                waitUntilUnitHasRoom (1);

            sequencer.removePort (ownPort);
        }
        if (encoder != nullptr)
            snd_midi_event_free (encoder);
    }

    bool isOpen() const { return ownPort >= 0 && encoder != nullptr && sequencer.exists (target); }

    juce::String getName() const override { return name; }

    /** Waits until the unit's queue has room for this many cells, or the
        send time-out passes, or the unit's port is gone; true when there is
        room.
    */
    bool waitUntilUnitHasRoom (int cells)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + sendTimeoutMs;

        while (! sequencer.hasRoom (target, cells))
        {
            if (juce::Time::getMillisecondCounterHiRes() >= deadline || ! sequencer.exists (target))
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    bool sendMessageNow (const juce::MidiMessage& message) override
    {
        if (! connected)
            return false;

        snd_seq_event_t event;

        if (! makeEvent (message, event))
            return true; // not a MIDI message: nothing to send

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + sendTimeoutMs;

        const auto cells = cellsOf (event);

        for (;;)
        {
            if (! connected)
                return false;

            if (sequencer.hasRoom (target, cells))
            {
                const auto result = sequencer.write (event);

                if (result == 0)
                    return true;

                // Anything but "no room now" (-EAGAIN; -ENOMEM from a
                // driver whose buffer is full) is for good: the unit's port
                // is gone (-ENOENT, -ENXIO) or takes no such event.
                if (result != -EAGAIN && result != -ENOMEM && result != -EINTR)
                {
                    connected = false;
                    return false;
                }
            }

            // Wait for room, a millisecond at a time: the unit's side gives
            // no word when it has read.
            const auto remaining = (int) (deadline - juce::Time::getMillisecondCounterHiRes());

            if (remaining <= 0 || ! sequencer.exists (target))
            {
                connected = false;
                return false;
            }

            sequencer.waitForRoom (1);
            juce::Thread::sleep (1);
        }
    }

    bool sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override
    {
        for (const auto metadata : buffer)
            if (! sendMessageNow (metadata.getMessage()))
                return false;

        return connected;
    }

    bool isConnected() const override { return connected; }

private:
    void targetGone() override { connected = false; }

    /** The cells of a queue the event takes: one, and a variable-length
        event's data in cells of the event's size after it.
    */
    static int cellsOf (const snd_seq_event_t& event)
    {
        if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) != SND_SEQ_EVENT_LENGTH_VARIABLE)
            return 1;

        const auto cellSize = (unsigned int) sizeof (snd_seq_event_t);
        return 1 + (int) ((event.data.ext.len + cellSize - 1) / cellSize);
    }

    bool makeEvent (const juce::MidiMessage& message, snd_seq_event_t& event)
    {
        snd_seq_ev_clear (&event);

        const auto* data = message.getRawData();
        const auto size = message.getRawDataSize();

        if (size <= 0)
            return false;

        if (data[0] == 0xf0)
        {
            // What snd_seq_ev_set_sysex() does, on an event just cleared.
            event.type = SND_SEQ_EVENT_SYSEX;
            event.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
            event.data.ext.len = (unsigned int) size;
            event.data.ext.ptr = const_cast<juce::uint8*> (data);
        }
        else
        {
            snd_midi_event_reset_encode (encoder);

            for (int i = 0; i < size; ++i)
                if (snd_midi_event_encode_byte (encoder, data[i], &event) == 1)
                    break;

            if (event.type == SND_SEQ_EVENT_NONE)
                return false;
        }

        snd_seq_ev_set_source (&event, (unsigned char) ownPort);
        snd_seq_ev_set_dest (&event, target.client, target.port);
        snd_seq_ev_set_direct (&event);
        return true;
    }

    Sequencer& sequencer;
    juce::String name;
    snd_seq_addr_t target;
    int ownPort = -1;
    snd_midi_event_t* encoder = nullptr;
    std::atomic<bool> connected { true };
};

//==============================================================================
class AlsaMidiInputPort final : public MidiInputPort, private Endpoint
{
public:
    AlsaMidiInputPort (Sequencer& client, const ListedPort& unitPort, MidiInputPortCallback& portCallback)
        : sequencer (client)
        , name (unitPort.name)
        , source (unitPort.address)
        , callback (portCallback)
        , parser ([this] (const juce::MidiMessage& message) { callback.handleIncomingMidiMessage (*this, message); })
    {
        if (snd_midi_event_new (256, &decoder) < 0)
            return;

        // Each event is decoded whole, with its status byte.
        snd_midi_event_no_status (decoder, 1);

        ownPort = sequencer.makePort ("Ordo input", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT, *this, source);

        if (ownPort >= 0 && ! sequencer.connectFrom (ownPort, source))
        {
            sequencer.removePort (ownPort);
            ownPort = -1;
        }
    }

    ~AlsaMidiInputPort() override
    {
        if (ownPort >= 0)
            sequencer.removePort (ownPort); // waits for a hand-over in progress
        if (decoder != nullptr)
            snd_midi_event_free (decoder);
    }

    bool isOpen() const { return ownPort >= 0; }

    juce::String getName() const override { return name; }

    void start() override
    {
        started = true;

        // Gone before it started: said once it is started.
        if (gone && ! told.exchange (true))
            callback.inputPortClosed (*this);
    }

    void stop() override
    {
        started = false;
        // A hand-over in progress ends before this returns.
        const std::scoped_lock lock (stopLock);
    }

private:
    void eventArrived (const snd_seq_event_t& event) override
    {
        const std::scoped_lock lock (stopLock);

        if (! started || gone || event.source.client != source.client || event.source.port != source.port)
            return;

        const auto now = arrivalTime();

        if (event.type == SND_SEQ_EVENT_SYSEX)
        {
            // A System Exclusive message comes in pieces of any size: the
            // parser puts them together.
            parser.push (static_cast<const juce::uint8*> (event.data.ext.ptr), event.data.ext.len, now);
            return;
        }

        juce::uint8 bytes[16];
        const auto size =
            snd_midi_event_decode (decoder, bytes, (long) sizeof (bytes), const_cast<snd_seq_event_t*> (&event));

        if (size > 0)
            parser.push (bytes, (size_t) size, now);
    }

    void targetGone() override
    {
        gone = true;

        const std::scoped_lock lock (stopLock);

        if (started && ! told.exchange (true))
            callback.inputPortClosed (*this);
    }

    Sequencer& sequencer;
    juce::String name;
    snd_seq_addr_t source;
    MidiInputPortCallback& callback;
    detail::MidiByteParser parser;
    snd_midi_event_t* decoder = nullptr;
    int ownPort = -1;

    std::recursive_mutex stopLock;
    std::atomic<bool> started { false };
    std::atomic<bool> gone { false };
    std::atomic<bool> told { false };
};

ListedPort listedAt (unsigned int capabilities, int index, Sequencer*& sequencer)
{
    sequencer = Sequencer::get();

    if (sequencer == nullptr)
        return {};

    const auto ports = sequencer->list (capabilities);

    if (! juce::isPositiveAndBelow (index, (int) ports.size()))
    {
        sequencer = nullptr;
        return {};
    }

    return ports[(size_t) index];
}

juce::StringArray namesOf (unsigned int capabilities)
{
    juce::StringArray names;

    if (auto* sequencer = Sequencer::get())
        for (const auto& port : sequencer->list (capabilities))
            names.add (port.name);

    return names;
}

constexpr unsigned int outputCapabilities = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned int inputCapabilities = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
} // namespace

juce::StringArray AlsaMidiPortSystem::getOutputNames()
{
    return namesOf (outputCapabilities);
}

juce::StringArray AlsaMidiPortSystem::getInputNames()
{
    return namesOf (inputCapabilities);
}

std::unique_ptr<MidiOutputPort> AlsaMidiPortSystem::openOutput (int index)
{
    Sequencer* sequencer = nullptr;
    const auto listed = listedAt (outputCapabilities, index, sequencer);

    if (sequencer == nullptr)
        return nullptr;

    auto port = std::make_unique<AlsaMidiOutputPort> (*sequencer, listed);
    return port->isOpen() ? std::move (port) : nullptr;
}

std::unique_ptr<MidiInputPort> AlsaMidiPortSystem::openInput (int index, MidiInputPortCallback& callback)
{
    Sequencer* sequencer = nullptr;
    const auto listed = listedAt (inputCapabilities, index, sequencer);

    if (sequencer == nullptr)
        return nullptr;

    auto port = std::make_unique<AlsaMidiInputPort> (*sequencer, listed, callback);
    return port->isOpen() ? std::move (port) : nullptr;
}
} // namespace ordo

#endif

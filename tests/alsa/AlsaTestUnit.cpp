// A stand-in unit for the ALSA tests: a sequencer client with one duplex port,
// as a USB unit shows (client "Mira Pro", port "Mira Pro MIDI 1"). It records
// every event that reaches its port, one line each, with the time the
// sequencer stamped on it when the sender wrote it (direct events are
// delivered inside the sender's write), and sends what its standard input
// asks for to every subscriber:
//
//   ordo-alsa-test-unit [--client NAME] [--port NAME] [--record FILE]
//                       [--read-every MS] [--pool EVENTS]
//
//   --record FILE     one line per event: "SECONDS HEX BYTES" (F0 ... F7 for
//                     a System Exclusive event, whole as it came)
//   --read-every MS   a slow unit: takes one event, then waits MS; says once
//                     on standard error when its pool was full
//   --pool EVENTS     how many events the port holds before the sequencer
//                     refuses more (default: the sequencer's own)
//
// Standard input, one command a line: "send HEX BYTES" sends one event of
// those bytes (a System Exclusive piece may lack F0 or F7), "ready" prints
// "ready" once every line before it was done. It prints "ready" when its
// port exists, and ends on SIGTERM, SIGINT or the end of its input.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
volatile std::sig_atomic_t stopping = 0;

void stop (int)
{
    stopping = 1;
}

std::vector<unsigned char> parseHex (const std::string& text)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < text.size();)
    {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i + 2 > text.size())
            break;
        bytes.push_back ((unsigned char) std::strtoul (text.substr (i, 2).c_str(), nullptr, 16));
        i += 2;
    }
    return bytes;
}

struct Unit
{
    snd_seq_t* seq = nullptr;
    int port = -1;
    snd_midi_event_t* codec = nullptr;
    FILE* record = nullptr;

    void sendBytes (const std::vector<unsigned char>& bytes)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);

        if (bytes.empty())
            return;

        if (bytes[0] == 0xf0 || bytes[0] < 0x80 || bytes.back() == 0xf7)
        {
            // A System Exclusive message, or a piece of one.
            event.type = SND_SEQ_EVENT_SYSEX;
            event.flags = SND_SEQ_EVENT_LENGTH_VARIABLE; // snd_seq_ev_set_sysex() as it stands, without its warning
            event.data.ext.len = (unsigned int) bytes.size();
            event.data.ext.ptr = const_cast<unsigned char*> (bytes.data());
        }
        else
        {
            snd_midi_event_reset_encode (codec);
            for (auto byte : bytes)
                if (snd_midi_event_encode_byte (codec, byte, &event) == 1)
                    break;
        }

        snd_seq_ev_set_source (&event, (unsigned char) port);
        snd_seq_ev_set_subs (&event);
        snd_seq_ev_set_direct (&event);

        while (snd_seq_event_output_direct (seq, &event) == -EAGAIN)
            usleep (1000);
    }

    void recordEvent (const snd_seq_event_t& event)
    {
        if (event.type == SND_SEQ_EVENT_PORT_SUBSCRIBED || event.type == SND_SEQ_EVENT_PORT_UNSUBSCRIBED)
            return;

        std::vector<unsigned char> bytes;

        if (event.type == SND_SEQ_EVENT_SYSEX)
        {
            const auto* data = static_cast<const unsigned char*> (event.data.ext.ptr);
            bytes.assign (data, data + event.data.ext.len);
        }
        else
        {
            unsigned char buffer[16];
            snd_midi_event_reset_decode (codec);
            const auto size =
                snd_midi_event_decode (codec, buffer, sizeof (buffer), const_cast<snd_seq_event_t*> (&event));
            if (size <= 0)
                return;
            bytes.assign (buffer, buffer + size);
        }

        if (record == nullptr)
            return;

        std::fprintf (record, "%lu.%09lu", (unsigned long) event.time.time.tv_sec,
                      (unsigned long) event.time.time.tv_nsec);
        for (size_t i = 0; i < bytes.size(); ++i)
            std::fprintf (record, "%s%02X", i == 0 ? " " : " ", bytes[i]);
        std::fprintf (record, "\n");
        std::fflush (record);
    }
};
} // namespace

int main (int argc, char** argv)
{
    std::string clientName = "Mira Pro", portName = "Mira Pro MIDI 1", recordFile;
    int readEveryMs = 0, pool = 0;

    // Options come in pairs: an option and its value.
    for (int i = 1; i < argc; i += 2)
    {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;

        if (value == nullptr)
        {
            std::fprintf (stderr, "ordo-alsa-test-unit: %s needs a value\n", option.c_str());
            return 2;
        }

        if (option == "--client")
            clientName = value;
        else if (option == "--port")
            portName = value;
        else if (option == "--record")
            recordFile = value;
        else if (option == "--read-every")
            readEveryMs = std::atoi (value);
        else if (option == "--pool")
            pool = std::atoi (value);
        else
        {
            std::fprintf (stderr, "ordo-alsa-test-unit: unknown option %s\n", option.c_str());
            return 2;
        }
    }

    std::signal (SIGTERM, stop);
    std::signal (SIGINT, stop);

    Unit unit;

    if (snd_seq_open (&unit.seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
    {
        std::fprintf (stderr, "ordo-alsa-test-unit: no sequencer\n");
        return 1;
    }

    snd_seq_set_client_name (unit.seq, clientName.c_str());

    if (pool > 0)
        snd_seq_set_client_pool_input (unit.seq, (size_t) pool);

    // A slow unit takes a few events at a time, not the library's whole
    // buffer's worth: what it has not taken stays in the sequencer's pool.
    if (readEveryMs > 0)
        snd_seq_set_input_buffer_size (unit.seq, 4 * sizeof (snd_seq_event_t));

    snd_midi_event_new (65536, &unit.codec);
    snd_midi_event_no_status (unit.codec, 1);

    // Stamps every event with the sequencer's time when it is delivered.
    const auto queue = snd_seq_alloc_queue (unit.seq);
    snd_seq_start_queue (unit.seq, queue, nullptr);
    snd_seq_drain_output (unit.seq);

    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca (&info);
    snd_seq_port_info_set_name (info, portName.c_str());
    snd_seq_port_info_set_capability (info, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                                SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE |
                                                SND_SEQ_PORT_CAP_DUPLEX);
    snd_seq_port_info_set_type (info,
                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT);
    snd_seq_port_info_set_timestamping (info, 1);
    snd_seq_port_info_set_timestamp_real (info, 1);
    snd_seq_port_info_set_timestamp_queue (info, queue);

    if (snd_seq_create_port (unit.seq, info) < 0)
    {
        std::fprintf (stderr, "ordo-alsa-test-unit: the port could not be made\n");
        return 1;
    }

    unit.port = snd_seq_port_info_get_port (info);

    if (! recordFile.empty())
    {
        unit.record = std::fopen (recordFile.c_str(), "w");
        if (unit.record == nullptr)
        {
            std::perror (recordFile.c_str());
            return 1;
        }
    }

    std::printf ("ready\n");
    std::fflush (stdout);

    std::vector<pollfd> fds ((size_t) snd_seq_poll_descriptors_count (unit.seq, POLLIN));
    snd_seq_poll_descriptors (unit.seq, fds.data(), (unsigned int) fds.size(), POLLIN);
    fds.push_back ({ STDIN_FILENO, POLLIN, 0 });
    std::string line;
    bool inputOpen = true;
    bool poolWasFull = false;

    while (! stopping)
    {
        fds.back().fd = inputOpen ? STDIN_FILENO : -1;

        if (poll (fds.data(), (nfds_t) fds.size(), 200) < 0 && errno != EINTR)
            break;

        if (inputOpen && (fds.back().revents & (POLLIN | POLLHUP)) != 0)
        {
            char buffer[4096];
            const auto got = read (STDIN_FILENO, buffer, sizeof (buffer));

            if (got <= 0)
            {
                inputOpen = false;
                continue;
            }

            line.append (buffer, (size_t) got);

            for (auto end = line.find ('\n'); end != std::string::npos; end = line.find ('\n'))
            {
                const auto command = line.substr (0, end);
                line.erase (0, end + 1);

                if (command.rfind ("send ", 0) == 0)
                    unit.sendBytes (parseHex (command.substr (5)));
                else if (command == "ready")
                {
                    std::printf ("ready\n");
                    std::fflush (stdout);
                }
            }
        }

        for (;;)
        {
            snd_seq_event_t* event = nullptr;
            const auto result = snd_seq_event_input (unit.seq, &event);

            if (result == -ENOSPC)
            {
                // A sender wrote into the full pool: the sequencer refused
                // that event and has now thrown away what was waiting.
                std::fprintf (stderr, "ordo-alsa-test-unit: events were lost: the port's pool overflowed\n");
                continue;
            }

            if (result < 0 || event == nullptr)
                break;

            unit.recordEvent (*event);

            if (readEveryMs > 0 && ! poolWasFull)
            {
                snd_seq_client_pool_t* own;
                snd_seq_client_pool_alloca (&own);

                if (snd_seq_get_client_pool (unit.seq, own) >= 0 && snd_seq_client_pool_get_input_free (own) == 0)
                {
                    poolWasFull = true;
                    std::fprintf (stderr, "ordo-alsa-test-unit: the port's pool was full\n");
                }
            }

            if (readEveryMs > 0)
            {
                usleep ((useconds_t) readEveryMs * 1000);
                break;
            }
        }
    }

    if (unit.record != nullptr)
        std::fclose (unit.record);

    snd_seq_close (unit.seq);
    return 0;
}

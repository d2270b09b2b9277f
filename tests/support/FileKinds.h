#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

/*  What stands at a path, and the things besides files that a test puts
    there (a listening socket, the reader of a FIFO).
*/
namespace ordo::testing
{
/** The kind of what stands at the path itself, links not followed (S_IFREG,
    S_IFLNK, S_IFIFO, S_IFCHR, S_IFSOCK, S_IFDIR), or 0 when nothing does.
*/
inline int kindOf (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & S_IFMT) : 0;
}

/** A Unix-domain socket listening at the path for as long as it lives. */
class ListeningSocket
{
public:
    explicit ListeningSocket (const juce::File& file)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = file.getFullPathName();

        if (path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
            return;

        path.copyToUTF8 (address.sun_path, sizeof (address.sun_path));
        fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd >= 0 &&
            (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 4) != 0))
        {
            ::close (fd);
            fd = -1;
        }
    }

    ~ListeningSocket()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool isListening() const { return fd >= 0; }

    /** The next connection (blocking), or -1 when none came within the
        timeout. The caller closes it.
    */
    int acceptConnection (int timeoutMs) const
    {
        pollfd waiting { fd, POLLIN, 0 };
        return fd >= 0 && ::poll (&waiting, 1, timeoutMs) > 0 ? ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }

    ListeningSocket (const ListeningSocket&) = delete;
    ListeningSocket& operator= (const ListeningSocket&) = delete;

private:
    int fd = -1;
};

/** Reads a FIFO on a thread of its own, as a script at its other end would:
    it opens the FIFO at once (so that a writer does not wait) and reads
    until the writer closes it. Gives up after 20 seconds without a writer,
    so that code that never writes into the FIFO fails the test instead of
    hanging it.
*/
class FifoReader
{
public:
    explicit FifoReader (const juce::File& fifo)
        : fd (::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        if (fd >= 0)
            reader = std::thread ([this] { read(); });
    }

    ~FifoReader() { wait(); }

    /** Everything read, once the writer has closed the FIFO (or the wait
        gave up).
    */
    const juce::MemoryBlock& wait()
    {
        if (reader.joinable())
            reader.join();

        if (fd >= 0)
            ::close (fd);

        fd = -1;
        return received;
    }

    FifoReader (const FifoReader&) = delete;
    FifoReader& operator= (const FifoReader&) = delete;

private:
    void read()
    {
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        bool writerSeen = false;

        while (juce::Time::getMillisecondCounter() < end)
        {
            pollfd readable { fd, POLLIN, 0 };
            ::poll (&readable, 1, 50);

            char buffer[4096];
            const auto got = ::read (fd, buffer, sizeof (buffer));

            if (got > 0)
            {
                received.append (buffer, (size_t) got);
                writerSeen = true;
            }
            else if (got == 0 && (writerSeen || (readable.revents & POLLHUP) != 0))
            {
                // The end of the data: the writer came and closed it.
                return;
            }
        }
    }

    int fd = -1;
    juce::MemoryBlock received;
    std::thread reader;
};
} // namespace ordo::testing

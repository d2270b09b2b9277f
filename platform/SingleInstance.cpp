/*
 * Passes the command line of a second start to the instance already running, over a Unix stream
 * socket in the user's private runtime folder. handOver() first tries to connect; success means
 * someone listens, so it sends one line and returns true. Otherwise it binds the path itself and
 * starts a thread that runs listen(), which gives each received line to the callback on that
 * thread. On other platforms nothing listens and handOver() returns false.
 */
#include "SingleInstance.h"

#include "RuntimeFolder.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD

#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace ordo
{
namespace
{
bool addressOf (const juce::File& file, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    const auto* path = file.getFullPathName().toRawUTF8();

    // The terminating zero must fit too, so a path as long as sun_path is refused; the strcpy
    // below relies on this.
    if (std::strlen (path) >= sizeof (address.sun_path))
        return false;

    std::strcpy (address.sun_path, path);
    return true;
}
} // namespace

class SingleInstance::Impl
{
public:
    Impl (const juce::String& name, Callback callback)
        : onAnotherStart (std::move (callback))
    {
        // Where no other user can reach the socket.
        const auto folder = getRuntimeFolder ("ordo", true);
        // Dropping the slash, among others, keeps the name a single file in the folder: "My App/2"
        // gives ".MyApp2.instance".
        const auto safeName =
            name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.");

        if (folder != juce::File())
            socketFile = folder.getChildFile ("." + safeName + ".instance");
    }

    ~Impl()
    {
        if (listening.joinable())
        {
            // Set before the shutdown, which makes a blocked accept4 fail and so ends listen().
            // The descriptor is closed only after the join, as the thread still uses it until
            // then.
            stopping = true;
            ::shutdown (listenFd, SHUT_RDWR);
            listening.join();
        }

        // Valid only if this instance bound the path: one that handed over must leave the running
        // instance's file in place.
        if (listenFd >= 0)
        {
            ::close (listenFd);
            ::unlink (socketFile.getFullPathName().toRawUTF8());
        }
    }

    bool handOver (const juce::String& commandLine)
    {
        sockaddr_un address;

        // Without a private folder there is nobody to hand over to, and no
        // safe place to listen: run on.
        if (socketFile == juce::File() || ! addressOf (socketFile, address))
            return false;

        if (const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); fd >= 0)
        {
            if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
            {
                const auto message = commandLine + "\n";
                // MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE that would end
                // the process.
                [[maybe_unused]] const auto sent =
                    ::send (fd, message.toRawUTF8(), message.getNumBytesAsUTF8(), MSG_NOSIGNAL);
                ::close (fd);
                return true;
            }

            ::close (fd);
        }

        // Nobody listens: a socket left by an instance that died is replaced.
        ::unlink (socketFile.getFullPathName().toRawUTF8());
        listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (listenFd < 0 || ::bind (listenFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 ||
            ::listen (listenFd, 4) != 0)
        {
            if (listenFd >= 0)
                ::close (listenFd);
            // Keeps the destructor from closing the descriptor again or unlinking the path.
            listenFd = -1;
            return false;
        }

        listening = std::thread ([this] { listen(); });
        return false;
    }

    juce::File socketFile;

private:
    void listen()
    {
        while (! stopping)
        {
            const auto fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

            if (fd < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }

            // A second start sends one line and closes; wait for it briefly.
            juce::MemoryOutputStream received;
            char buffer[1024];
            pollfd poller { fd, POLLIN, 0 };

            // The limit is tested before each read, so at most 65535 + 1024 bytes are collected.
            // The 2000 ms apply to each wait, not to the whole line.
            while (received.getDataSize() < 65536 && ::poll (&poller, 1, 2000) > 0)
            {
                const auto count = ::recv (fd, buffer, sizeof (buffer), 0);
                if (count <= 0)
                    break;
                received.write (buffer, (size_t) count);
            }

            ::close (fd);

            // Only the last newline is cut off, so newlines inside the command line survive.
            if (! stopping && onAnotherStart)
                onAnotherStart (received.toString().upToLastOccurrenceOf ("\n", false, false));
        }
    }

    Callback onAnotherStart;
    int listenFd = -1;
    std::atomic<bool> stopping { false };
    std::thread listening;
};

SingleInstance::SingleInstance (const juce::String& name, Callback onAnotherStart)
    : impl (std::make_unique<Impl> (name, std::move (onAnotherStart)))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver (const juce::String& commandLine)
{
    return impl->handOver (commandLine);
}

juce::File SingleInstance::getSocketFile() const
{
    return impl->socketFile;
}
} // namespace ordo

#else

namespace ordo
{
// Elsewhere the framework's own check, in the application, does the job.
class SingleInstance::Impl
{
};

// The callback is discarded, so it is never called here.
SingleInstance::SingleInstance (const juce::String&, Callback) {}
SingleInstance::~SingleInstance() = default;
bool SingleInstance::handOver (const juce::String&)
{
    return false;
}
juce::File SingleInstance::getSocketFile() const
{
    return {};
}
} // namespace ordo

#endif

#include "VirtualMidiPorts.h"

#if ORDO_HAS_VIRTUAL_MIDI_PORTS

#include "RuntimeFolder.h"
#include "detail/MidiByteParser.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

bool isValidPortName (const juce::String& name)
{
    return name.isNotEmpty() && ! name.startsWithChar ('.') && ! name.containsChar ('/') && ! name.containsChar ('\0');
}

bool makeSocketAddress (const juce::File& socketFile, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;

    const auto* path = socketFile.getFullPathName().toRawUTF8();
    const auto length = std::strlen (path);

    if (length >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, path, length);
    return true;
}

/** A connected socket to the port's file, or -1. */
int connectTo (const juce::File& socketFile)
{
    sockaddr_un address;

    if (! makeSocketAddress (socketFile, address))
        return -1;

    const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return -1;

    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return -1;
    }

    return fd;
}

/** Writes every byte, or fails when the other end has gone or has taken
    nothing for timeoutMs: a device that stops reading (frozen, or busy with
    something else for good) would otherwise hold the sender for ever, and a
    run waiting inside a send can neither fail nor bring the device back.
*/
bool writeAll (int fd, const juce::uint8* data, size_t size, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (size > 0)
    {
        const auto written = ::send (fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (written >= 0)
        {
            data += written;
            size -= (size_t) written;
            continue;
        }

        if (errno == EINTR)
            continue;

        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;

        const auto remaining = (int) (deadline - juce::Time::getMillisecondCounterHiRes());

        if (remaining <= 0)
            return false;

        pollfd writable { fd, POLLOUT, 0 };
        ::poll (&writable, 1, remaining);
    }

    return true;
}

/** A pipe that wakes a thread blocked in poll(). */
class WakePipe
{
public:
    WakePipe()
    {
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            fds[0] = fds[1] = -1;
    }

    ~WakePipe()
    {
        for (auto fd : fds)
            if (fd >= 0)
                ::close (fd);
    }

    int readEnd() const { return fds[0]; }

    void wake()
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fds[1], &byte, 1);
    }

    void drain()
    {
        char buffer[64];
        while (::read (fds[0], buffer, sizeof (buffer)) > 0)
        {
        }
    }

private:
    int fds[2] { -1, -1 };
};

/** What holds a port's socket file, as far as the system tells. */
enum class SocketHolder
{
    someone, // a program holds a socket there: the port is served
    nobody,  // connecting is refused: the device died and left the file
    gone,    // the file is not there any more
    unknown  // the system did not say
};

/** Asks the system whether a socket is bound to the file, without connecting
    to it: a datagram socket cannot connect to the port's stream socket, and
    the system says why, which is all that is asked. A real connection would
    reach the device, which counts its connections (mira-sim prints them, a
    program may wait for the one it opened), and a device that takes no
    connection (frozen, or busy elsewhere) would hold it in its queue.
*/
SocketHolder findHolder (const juce::File& socketFile)
{
    sockaddr_un address;

    if (! makeSocketAddress (socketFile, address))
        return SocketHolder::unknown;

    const auto fd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return SocketHolder::unknown;

    const auto connected = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    const auto error = errno;
    ::close (fd);

    if (connected)
        return SocketHolder::someone; // a datagram socket: not a port, but not ours to judge

    switch (error)
    {
        case EPROTOTYPE: return SocketHolder::someone;
        case ECONNREFUSED: return SocketHolder::nobody;
        case ENOENT: return SocketHolder::gone;
        default: return SocketHolder::unknown;
    }
}

bool isDeadSocketOfOurs (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISSOCK (info.st_mode) &&
           info.st_uid == ::getuid() && findHolder (file) == SocketHolder::nobody;
}

/** Removes a socket file that nobody holds, when it is ours, as a device that
    publishes the same name would replace it. The file is first moved to a
    hidden name of this process's own and checked again there, so that what
    is removed is exactly what was found dead: a device that published the
    name in between keeps its port (it is moved back).
*/
void removeDeadSocket (const juce::File& folder, const juce::File& socketFile)
{
    static std::atomic<unsigned int> removals { 0 };

    if (! isDeadSocketOfOurs (socketFile))
        return;

    const auto aside =
        folder.getChildFile ("." + juce::String ((int) ::getpid()) + "-dead-" + juce::String (++removals));

    if (::rename (socketFile.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
        return;

    if (isDeadSocketOfOurs (aside))
        ::unlink (aside.getFullPathName().toRawUTF8());
    else
        ::rename (aside.getFullPathName().toRawUTF8(), socketFile.getFullPathName().toRawUTF8());
}

/** The ports of the folder: the socket files that a program holds. A socket
    file left behind by a device that died (killed, or crashed) is no port: it
    is not listed, and it is removed when it is ours. Anything else in the
    folder is left alone.
*/
juce::StringArray listPorts()
{
    juce::StringArray names;
    std::vector<juce::File> dead;
    const auto folder = getVirtualPortFolder (false);

    if (folder == juce::File())
        return names;

    if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (auto* entry = ::readdir (dir))
        {
            const auto name = juce::String::fromUTF8 (entry->d_name);

            if (! isValidPortName (name))
                continue;

            struct stat info;
            const auto file = folder.getChildFile (name);

            if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISSOCK (info.st_mode))
                continue;

            switch (findHolder (file))
            {
                case SocketHolder::someone:
                case SocketHolder::unknown: names.add (name); break;
                case SocketHolder::nobody: dead.push_back (file); break;
                case SocketHolder::gone: break;
            }
        }

        ::closedir (dir);
    }

    // Once the folder has been read: what changes in it while it is read may
    // be seen twice, or not at all.
    for (const auto& file : dead)
        removeDeadSocket (folder, file);

    names.sort (false);
    return names;
}

//==============================================================================
class VirtualMidiOutputPort final : public MidiOutputPort
{
public:
    VirtualMidiOutputPort (const juce::String& portName, int connectedSocket)
        : name (portName)
        , fd (connectedSocket)
    {
    }

    ~VirtualMidiOutputPort() override { ::close (fd); }

    juce::String getName() const override { return name; }

    bool sendMessageNow (const juce::MidiMessage& message) override
    {
        if (! connected)
            return false;

        // A message cut short by the time-out would spoil every later one:
        // the port stays closed after it.
        connected = writeAll (fd, message.getRawData(), (size_t) message.getRawDataSize(), sendTimeoutMs);
        return connected;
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
    juce::String name;
    int fd;
    bool connected = true;
};

//==============================================================================
class VirtualMidiInputPort final : public MidiInputPort
{
public:
    VirtualMidiInputPort (const juce::String& portName, int connectedSocket, MidiInputPortCallback& portCallback)
        : name (portName)
        , fd (connectedSocket)
        , callback (portCallback)
        , parser ([this] (const juce::MidiMessage& message) { callback.handleIncomingMidiMessage (*this, message); })
    {
    }

    ~VirtualMidiInputPort() override
    {
        stop();
        ::close (fd);
    }

    juce::String getName() const override { return name; }

    void start() override
    {
        if (reader.joinable() || closed)
            return;

        reader = std::thread ([this] { run(); });
    }

    void stop() override
    {
        if (! reader.joinable())
            return;

        wakePipe.wake();
        reader.join();
        wakePipe.drain();
    }

private:
    void run()
    {
        juce::uint8 buffer[4096];

        for (;;)
        {
            pollfd fds[2] = { { fd, POLLIN, 0 }, { wakePipe.readEnd(), POLLIN, 0 } };

            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                break;
            }

            if (fds[1].revents != 0)
                return;

            if (fds[0].revents == 0)
                continue;

            const auto received = ::recv (fd, buffer, sizeof (buffer), 0);

            if (received < 0 && errno == EINTR)
                continue;

            if (received <= 0)
                break;

            parser.push (buffer, (size_t) received, arrivalTime());
        }

        closed = true;
        callback.inputPortClosed (*this);
    }

    juce::String name;
    int fd;
    MidiInputPortCallback& callback;
    detail::MidiByteParser parser;
    WakePipe wakePipe;
    std::thread reader;
    std::atomic<bool> closed { false };
};
} // namespace

//==============================================================================
juce::File getVirtualPortFolder (bool create)
{
    // Only a folder of our own that nobody else can write into: a port found
    // there is one that a program of this user published.
    return getRuntimeFolder ("ordo-midi", create);
}

juce::StringArray VirtualMidiPortSystem::getOutputNames()
{
    return listPorts();
}

juce::StringArray VirtualMidiPortSystem::getInputNames()
{
    return listPorts();
}

namespace
{
/** A connection to the port at this position of the list, with its name;
    -1 when there is none there or its device does not answer.
*/
int connectToListedPort (int index, juce::String& name)
{
    const auto names = listPorts();

    if (! juce::isPositiveAndBelow (index, names.size()))
        return -1;

    name = names[index];
    return connectTo (getVirtualPortFolder (false).getChildFile (name));
}
} // namespace

std::unique_ptr<MidiOutputPort> VirtualMidiPortSystem::openOutput (int index)
{
    juce::String name;
    const auto fd = connectToListedPort (index, name);

    // This end only writes: whatever the device sends back is not read, and
    // the device drops it once the connection's buffer is full.
    return fd >= 0 ? std::make_unique<VirtualMidiOutputPort> (name, fd) : nullptr;
}

std::unique_ptr<MidiInputPort> VirtualMidiPortSystem::openInput (int index, MidiInputPortCallback& callback)
{
    juce::String name;
    const auto fd = connectToListedPort (index, name);
    return fd >= 0 ? std::make_unique<VirtualMidiInputPort> (name, fd, callback) : nullptr;
}

//==============================================================================
class VirtualMidiDevice::Impl
{
public:
    Impl (const juce::String& portName, const juce::File& file, int listening, Listener& deviceListener)
        : name (portName)
        , socketFile (file)
        , listenFd (listening)
        , listener (deviceListener)
    {
        struct stat info;
        if (::lstat (socketFile.getFullPathName().toRawUTF8(), &info) == 0)
            socketInode = info.st_ino;

        thread = std::thread ([this] { run(); });
    }

    ~Impl()
    {
        stopping = true;
        wakePipe.wake();
        thread.join();

        // Remove the port only if the file is still ours.
        struct stat info;
        const auto path = socketFile.getFullPathName();
        if (::lstat (path.toRawUTF8(), &info) == 0 && info.st_ino == socketInode)
            ::unlink (path.toRawUTF8());

        ::close (listenFd);

        const std::scoped_lock lock (connectionsLock);
        for (auto& connection : connections)
            ::close (connection->fd);
    }

    void send (const juce::MidiMessage& message)
    {
        const std::scoped_lock lock (connectionsLock);

        for (auto& connection : connections)
        {
            // A program that only writes to the port never reads; once its
            // buffer is full, what the device sends it is dropped, whole
            // messages only, so the stream it would read stays well-formed.
            if (connection->outgoing.getSize() + (size_t) message.getRawDataSize() > maxQueuedBytes)
                continue;

            connection->outgoing.append (message.getRawData(), (size_t) message.getRawDataSize());
            flush (*connection);
        }

        wakePipe.wake();
    }

    int getNumConnections() const
    {
        const std::scoped_lock lock (connectionsLock);
        return (int) connections.size();
    }

    void dropConnections()
    {
        {
            const std::scoped_lock lock (connectionsLock);
            for (auto& connection : connections)
                ::shutdown (connection->fd, SHUT_RDWR);
        }

        wakePipe.wake();
    }

    const juce::String name;
    const juce::File socketFile;

private:
    static constexpr size_t maxQueuedBytes = 1 << 20;

    struct Connection
    {
        Connection (int socket, Listener& deviceListener)
            : fd (socket)
            , parser ([target = &deviceListener] (const juce::MidiMessage& message)
                      { target->messageReceived (message); })
        {
        }

        int fd;
        detail::MidiByteParser parser;
        juce::MemoryBlock outgoing;
        std::atomic<bool> broken { false };
    };

    /** Writes what the connection has queued, as far as it goes without
        waiting. Called with the lock held.
    */
    static void flush (Connection& connection)
    {
        while (connection.outgoing.getSize() > 0 && ! connection.broken)
        {
            const auto written = ::send (connection.fd, connection.outgoing.getData(), connection.outgoing.getSize(),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    connection.broken = true;
                return;
            }

            connection.outgoing.removeSection (0, (size_t) written);
        }
    }

    void run()
    {
        std::vector<pollfd> fds;
        std::vector<Connection*> polled;
        juce::uint8 buffer[4096];

        while (! stopping)
        {
            fds.clear();
            polled.clear();
            fds.push_back ({ wakePipe.readEnd(), POLLIN, 0 });
            fds.push_back ({ listenFd, POLLIN, 0 });

            {
                const std::scoped_lock lock (connectionsLock);
                for (auto& connection : connections)
                {
                    const short events = connection->outgoing.getSize() > 0 ? (POLLIN | POLLOUT) : POLLIN;
                    fds.push_back ({ connection->fd, events, 0 });
                    polled.push_back (connection.get());
                }
            }

            if (::poll (fds.data(), (nfds_t) fds.size(), -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                break;
            }

            if (fds[0].revents != 0)
                wakePipe.drain();

            if (stopping)
                break;

            if ((fds[1].revents & POLLIN) != 0)
                accept();

            bool changed = false;

            for (size_t i = 0; i < polled.size(); ++i)
            {
                auto& connection = *polled[i];
                const auto events = fds[i + 2].revents;

                if ((events & POLLOUT) != 0)
                {
                    const std::scoped_lock lock (connectionsLock);
                    flush (connection);
                }

                if ((events & (POLLIN | POLLHUP | POLLERR)) != 0)
                {
                    const auto received = ::recv (connection.fd, buffer, sizeof (buffer), MSG_DONTWAIT);

                    if (received > 0)
                        connection.parser.push (buffer, (size_t) received, arrivalTime());
                    else if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                        connection.broken = true;
                }

                changed = changed || connection.broken;
            }

            if (changed)
                removeBrokenConnections();
        }
    }

    void accept()
    {
        const auto fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

        if (fd < 0)
            return;

        int count = 0;
        {
            const std::scoped_lock lock (connectionsLock);
            connections.push_back (std::make_unique<Connection> (fd, listener));
            count = (int) connections.size();
        }

        listener.connectionsChanged (count);
    }

    void removeBrokenConnections()
    {
        int count = 0;
        {
            const std::scoped_lock lock (connectionsLock);

            for (auto it = connections.begin(); it != connections.end();)
            {
                if ((*it)->broken)
                {
                    ::close ((*it)->fd);
                    it = connections.erase (it);
                }
                else
                {
                    ++it;
                }
            }

            count = (int) connections.size();
        }

        listener.connectionsChanged (count);
    }

    const int listenFd;
    Listener& listener;
    ino_t socketInode = 0;

    mutable std::mutex connectionsLock;
    std::vector<std::unique_ptr<Connection>> connections;

    WakePipe wakePipe;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

std::unique_ptr<VirtualMidiDevice>
VirtualMidiDevice::publish (const juce::String& portName, Listener& listener, juce::String& error)
{
    if (! isValidPortName (portName))
    {
        error = "\"" + portName + "\" cannot be a port name (it must not be empty, start with a dot or contain /)";
        return nullptr;
    }

    const auto folder = getVirtualPortFolder (true);

    if (folder == juce::File())
    {
        error = "the virtual MIDI port folder cannot be used: it must be a folder of your own, closed to others";
        return nullptr;
    }

    const auto socketFile = folder.getChildFile (portName);
    sockaddr_un address;

    if (! makeSocketAddress (socketFile, address))
    {
        error = "the port name \"" + portName + "\" is too long";
        return nullptr;
    }

    struct stat info;

    if (::lstat (socketFile.getFullPathName().toRawUTF8(), &info) == 0)
    {
        if (! S_ISSOCK (info.st_mode))
        {
            error = socketFile.getFullPathName() + " exists and is not a port";
            return nullptr;
        }

        const auto probe = connectTo (socketFile);

        if (probe >= 0)
        {
            ::close (probe);
            error = "another device already publishes the port \"" + portName + "\"";
            return nullptr;
        }

        // Left behind by a device that did not end cleanly.
        ::unlink (socketFile.getFullPathName().toRawUTF8());
    }

    // The socket listens under a hidden name first and then takes the port's
    // name, so that a program that sees the port can always connect to it.
    const auto hiddenFile = folder.getChildFile ("." + juce::String ((int) ::getpid()) + "-" +
                                                 juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    sockaddr_un hiddenAddress;

    if (! makeSocketAddress (hiddenFile, hiddenAddress))
    {
        error = "the port name \"" + portName + "\" is too long";
        return nullptr;
    }

    const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0 || ::bind (fd, reinterpret_cast<const sockaddr*> (&hiddenAddress), sizeof (hiddenAddress)) != 0 ||
        ::listen (fd, 16) != 0 ||
        ::rename (hiddenFile.getFullPathName().toRawUTF8(), socketFile.getFullPathName().toRawUTF8()) != 0)
    {
        error = "could not publish the port \"" + portName + "\": " + juce::String (std::strerror (errno));
        ::unlink (hiddenFile.getFullPathName().toRawUTF8());
        if (fd >= 0)
            ::close (fd);
        return nullptr;
    }

    return std::unique_ptr<VirtualMidiDevice> (
        new VirtualMidiDevice (std::make_unique<Impl> (portName, socketFile, fd, listener)));
}

VirtualMidiDevice::VirtualMidiDevice (std::unique_ptr<Impl> deviceImpl)
    : impl (std::move (deviceImpl))
{
}

VirtualMidiDevice::~VirtualMidiDevice() = default;

juce::String VirtualMidiDevice::getPortName() const
{
    return impl->name;
}

juce::File VirtualMidiDevice::getSocketFile() const
{
    return impl->socketFile;
}

void VirtualMidiDevice::send (const juce::MidiMessage& message)
{
    impl->send (message);
}

int VirtualMidiDevice::getNumConnections() const
{
    return impl->getNumConnections();
}

void VirtualMidiDevice::dropConnections()
{
    impl->dropConnections();
}
} // namespace ordo

#endif

/*
 * Tests MIDI ports that a program publishes as Unix stream sockets, each a file named after its
 * port in a private per-user folder. The fixture points XDG_RUNTIME_DIR at a fresh folder; a test
 * publishes devices there and reaches them through the port system or through a raw socket.
 * Messages and connection changes arrive on other threads, so the collectors store them under a
 * mutex and the test waits on a condition variable with a time limit. A test therefore waits for
 * the connection count before a device sends, and for a message count before it compares contents.
 * Listeners are declared before the devices and ports that call them, so that they are destroyed
 * later.
 */
#include "platform/MidiPorts.h"
#include "platform/VirtualMidiPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if ORDO_HAS_VIRTUAL_MIDI_PORTS

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
/** A message as upper-case hex bytes separated by spaces: "90 3C 64". */
std::string hexOf (const juce::MidiMessage& message)
{
    // toHexString groups by single bytes unless told otherwise, which is where the spaces come
    // from. Its digits are lower case, so without the conversion the literals in the tests would
    // not match.
    return juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toUpperCase().toStdString();
}

// Comparing these strings instead of the messages leaves time stamps out of the comparison and
// gives readable bytes when a test fails.
std::vector<std::string> hexOf (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<std::string> result;
    for (const auto& message : messages)
        result.push_back (hexOf (message));
    return result;
}

/** Long enough for any machine, however loaded; only a guard against a hang. */
constexpr auto generousTimeout = std::chrono::seconds (10);

// For opens that are expected to fail, where a callback has to be passed but nothing should ever
// be delivered to it.
class IgnoringCallback final : public ordo::MidiInputPortCallback
{
public:
    void handleIncomingMidiMessage (ordo::MidiInputPort&, const juce::MidiMessage&) override {}
};

/** Collects what a thread of the port layer delivers, for the test's thread
    to wait on.
*/
class Collector
{
public:
    void add (const juce::MidiMessage& message)
    {
        // The message and its thread are added under one lock, so index i means the same message
        // in both vectors whenever the mutex is free.
        const std::scoped_lock lock (mutex);
        messages.push_back (message);
        threads.push_back (std::this_thread::get_id());
        changed.notify_all();
    }

    /** Waits until the condition holds, for the generous timeout at most. */
    bool waitUntil (const std::function<bool()>& condition)
    {
        std::unique_lock lock (mutex);
        // The condition runs with the mutex held: it may read the fields directly but must not
        // call received(), which would lock the same non-recursive mutex again. It is checked
        // before the first sleep, so a change that came earlier is not missed. False means it
        // still did not hold when the time ran out.
        return changed.wait_for (lock, generousTimeout, condition);
    }

    bool waitForMessages (size_t count)
    {
        // At least, not exactly, because more messages may come in before the waiting thread
        // wakes. A test that cares about the exact list compares received() afterwards.
        return waitUntil ([this, count] { return messages.size() >= count; });
    }

    std::vector<std::string> received()
    {
        const std::scoped_lock lock (mutex);
        return hexOf (messages);
    }

    // The fields are public so that a waitUntil condition can read them, or a test that holds this
    // mutex itself.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<juce::MidiMessage> messages;
    std::vector<std::thread::id> threads;
};

// Messages and connection changes share one mutex and one condition variable. Either kind of
// change wakes a wait, and the condition then decides whether it is over.
class DeviceListener final : public ordo::VirtualMidiDevice::Listener, public Collector
{
public:
    void messageReceived (const juce::MidiMessage& message) override { add (message); }

    void connectionsChanged (int numConnections) override
    {
        const std::scoped_lock lock (mutex);
        connections = numConnections;
        changed.notify_all();
    }

    bool waitForConnections (int count)
    {
        // Equality, because tests also wait for the count to fall back to 0. A count that is only
        // passed through can be missed: if it goes 1, 2, 3 before the waiter wakes, a wait for 2
        // does not end there. A wait for 0 ends at once while no connection has been reported.
        return waitUntil ([this, count] { return connections == count; });
    }

    int connections = 0;
};

class InputCallback final : public ordo::MidiInputPortCallback, public Collector
{
public:
    void handleIncomingMidiMessage (ordo::MidiInputPort& source, const juce::MidiMessage& message) override
    {
        // This runs on the port's thread; gtest takes expectations from other threads where it has
        // pthreads.
        EXPECT_TRUE (source.getName().isNotEmpty());
        add (message);
    }

    void inputPortClosed (ordo::MidiInputPort&) override
    {
        const std::scoped_lock lock (mutex);
        // Once set it stays set, so a test needs a new callback for each port whose closing it
        // wants to see.
        closed = true;
        changed.notify_all();
    }

    bool waitForClosed()
    {
        return waitUntil ([this] { return closed; });
    }

    bool closed = false;
};

bool makeAddress (const juce::File& file, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();

    // The path must leave room for its terminating zero, which the memset above has already put
    // there. With the 108 bytes that Linux gives sun_path, 107 characters fit and 108 do not.
    if (path.size() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, path.c_str(), path.size());
    return true;
}

/** What a device that crashed leaves behind: a socket file nobody listens on. */
void leaveDeadSocket (const juce::File& file)
{
    sockaddr_un address;
    // A failed assertion here returns from this helper only. The test is marked as failed, but its
    // caller carries on.
    ASSERT_TRUE (makeAddress (file, address));

    const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (fd, 0);
    // bind creates the socket file and fails if the path is taken, so the caller must have cleared
    // it. Closing the descriptor does not remove the file, and a later connect to it is refused.
    EXPECT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    EXPECT_EQ (::listen (fd, 1), 0);
    ::close (fd);
}

/** A connection of our own to a port, as a program in another language makes
    one; -1 when it cannot connect.
*/
int connectRaw (const juce::File& file)
{
    sockaddr_un address;

    if (! makeAddress (file, address))
        return -1;

    const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);

    // A connect to a listening stream socket is done as soon as the connection is queued, even if
    // nobody has accepted it yet. The caller owns the returned descriptor and closes it.
    if (fd >= 0 && ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return -1;
    }

    return fd;
}

/** A folder's path, "" for the invalid File: readable in a failure message. */
juce::String pathOf (const juce::File& file)
{
    return file.getFullPathName();
}

std::string joined (const juce::StringArray& names)
{
    return names.joinIntoString (", ").toStdString();
}

bool isSocket (const juce::File& file)
{
    // lstat looks at the entry itself, so a symbolic link to a socket does not count as a socket.
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISSOCK (info.st_mode);
}

mode_t permissionsOf (const juce::File& file)
{
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a comparison
    // with 0700 also fails when one of those is set. The result is 0 as well when the file cannot
    // be examined.
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::vector<juce::MidiMessage> someMessages()
{
    // These are data bytes only; createSysExMessage puts F0 before and F7 after them, which makes
    // nine bytes. The list mixes message lengths on purpose: program change has two bytes, the
    // other channel messages three.
    const juce::uint8 sysEx[] = { 0x1D, 0x03, 0x00, 0x4F, 0x00, 0x01, 0x7F };

    return {
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
        juce::MidiMessage::controllerEvent (16, 7, 64),
        juce::MidiMessage::createSysExMessage (sysEx, (int) sizeof (sysEx)),
        juce::MidiMessage::programChange (2, 5),
        juce::MidiMessage::pitchWheel (3, 8192),
    };
}

/** A SysEx longer than what one read of a connection takes in. */
juce::MidiMessage longSysEx()
{
    // The remainder keeps every value within 0 to 127, as a byte from 0x80 up would be a status
    // byte and not SysEx data. With F0 and F7 the message is 20002 bytes long.
    std::vector<juce::uint8> data (20000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (juce::uint8) (i % 128);

    return juce::MidiMessage::createSysExMessage (data.data(), (int) data.size());
}

//==============================================================================
/** Every test gets a virtual-ports folder of its own: XDG_RUNTIME_DIR points
    at a fresh temporary folder for the test's duration.
*/
class VirtualMidiPorts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The value is copied because setenv may invalidate the pointer that getenv returned. An
        // unset variable stays apart from an empty one, so that TearDown can restore either.
        if (const auto* previous = std::getenv ("XDG_RUNTIME_DIR"))
            savedRuntimeDir = previous;

        // Inside the process's own temporary runtime folder when there is
        // one; short, as socket paths have to be.
        auto pattern =
            (savedRuntimeDir.has_value() && ! savedRuntimeDir->empty() ? *savedRuntimeDir : "/tmp") + "/vmp-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the string has to be
        // modifiable, and it makes the folder with mode 0700. If it fails, the assertion leaves
        // before the environment is changed.
        ASSERT_NE (::mkdtemp (pattern.data()), nullptr);

        runtimeDir = juce::File (pattern);
        ::setenv ("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    }

    // The locals of the test body, its devices and ports among them, are already destroyed here,
    // so the folder is not taken away from under a live device.
    void TearDown() override
    {
        if (savedRuntimeDir.has_value())
            ::setenv ("XDG_RUNTIME_DIR", savedRuntimeDir->c_str(), 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");

        // gtest calls TearDown even after a fatal failure in SetUp. The folder is then still the
        // invalid File, and there is nothing to delete.
        if (runtimeDir != juce::File())
            runtimeDir.deleteRecursively();
    }

    // Put together here and not asked of the port layer, so that tests can compare the layer's own
    // answer with it.
    juce::File portFolder() const { return runtimeDir.getChildFile ("ordo-midi"); }

    /** Publishes a port; null (with the reason as a test failure) when it
        cannot.
    */
    static std::unique_ptr<ordo::VirtualMidiDevice> publish (const juce::String& name,
                                                             ordo::VirtualMidiDevice::Listener& listener)
    {
        // ASSERT needs a function that returns void, so this one only records the failure. Callers
        // must check for null themselves before they use the device.
        juce::String error;
        auto device = ordo::VirtualMidiDevice::publish (name, listener, error);
        EXPECT_NE (device, nullptr) << name << ": " << error;
        return device;
    }

    std::optional<std::string> savedRuntimeDir;
    juce::File runtimeDir;
    // Built with the fixture, before SetUp changes the environment. The tests therefore rely on
    // the folder being looked up when ports are listed or opened, not when this object is made.
    ordo::VirtualMidiPortSystem ports;
};
} // namespace

TEST_F (VirtualMidiPorts, FolderIsCreatedPrivate)
{
    EXPECT_EQ (pathOf (ordo::getVirtualPortFolder (false)), "") << "not there yet";
    EXPECT_FALSE (portFolder().exists()) << "made without being asked to";

    // Even with a umask that would let everyone in.
    const auto previousMask = ::umask (0);
    // The umask belongs to the whole process, so it is put back right after this one call. With a
    // mask of 0 nothing trims the mode that the folder is created with.
    const auto folder = ordo::getVirtualPortFolder (true);
    ::umask (previousMask);

    EXPECT_EQ (pathOf (folder), pathOf (portFolder()));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (permissionsOf (folder), 0700u);
    EXPECT_EQ (pathOf (ordo::getVirtualPortFolder (false)), pathOf (portFolder()));
}

TEST_F (VirtualMidiPorts, FolderWithoutRuntimeDirIsPerUserInTmp)
{
    const juce::File expected ("/tmp/ordo-midi-" + juce::String ((int) ::getuid()));
    // exists() follows links and is false for a link whose target is missing; the second check
    // catches that case.
    const auto existedBefore = expected.exists() || expected.isSymbolicLink();

    // This path is outside the fixture's folder and may belong to programs the user is running. An
    // existing private folder is used as it is, and anything else there ends the test before it is
    // touched.
    if (existedBefore && ! (expected.isDirectory() && permissionsOf (expected) == 0700))
        GTEST_SKIP() << expected.getFullPathName() << " exists and is not a private folder; left alone";

    // Unset and empty must lead to the same folder. The second pass finds the folder already made,
    // so it covers that case too. The cast gives both list elements the same type.
    for (const auto* value : { static_cast<const char*> (nullptr), "" })
    {
        SCOPED_TRACE (value == nullptr ? "unset" : "empty");

        if (value == nullptr)
            ::unsetenv ("XDG_RUNTIME_DIR");
        else
            ::setenv ("XDG_RUNTIME_DIR", value, 1);

        const auto folder = ordo::getVirtualPortFolder (true);
        EXPECT_EQ (pathOf (folder), pathOf (expected));
        EXPECT_EQ (permissionsOf (expected), 0700u);
    }

    // Only a folder this test made is removed, and rmdir fails on one that is not empty, so ports
    // published there in the meantime survive.
    if (! existedBefore)
        ::rmdir (expected.getFullPathName().toRawUTF8());
}

TEST_F (VirtualMidiPorts, UnsafeFolderIsIgnored)
{
    struct UnsafeCase
    {
        const char* name;
        std::function<void (const juce::File& folder)> makeUnsafe;
    };

    // Each mode used below gives the owner full access and adds something for the group or for
    // others. The smallest step is 0701, which differs from 0700 by a single bit and must still be
    // refused.
    const auto setMode = [] (mode_t mode) {
        return [mode] (const juce::File& folder)
        { ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), mode), 0); };
    };

    std::vector<UnsafeCase> cases = {
        { "group may write", setMode (0770) },
        { "group may read", setMode (0750) },
        { "others may write", setMode (0707) },
        { "others may pass", setMode (0701) },
        { "a symbolic link to a private folder",
          [this] (const juce::File& folder)
          {
              // The real folder is moved with its mode and its live socket intact, so the link is
              // the only thing that can be objected to. The link's relative target is resolved
              // from the folder that holds the link.
              const auto elsewhere = runtimeDir.getChildFile ("elsewhere");
              ASSERT_EQ (::rename (folder.getFullPathName().toRawUTF8(), elsewhere.getFullPathName().toRawUTF8()), 0);
              ASSERT_EQ (::symlink ("elsewhere", folder.getFullPathName().toRawUTF8()), 0);
          } },
        { "a plain file",
          [this] (const juce::File& folder)
          {
              ASSERT_EQ (::rename (folder.getFullPathName().toRawUTF8(),
                                   runtimeDir.getChildFile ("elsewhere").getFullPathName().toRawUTF8()),
                         0);
              ASSERT_TRUE (folder.replaceWithText ("not a folder"));
          } },
    };

    // Only root may give a file to another user, so other users run the test without this case.
    if (::getuid() == 0)
        cases.push_back ({ "owned by another user", [] (const juce::File& folder)
                           { ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534), 0); } });

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);

        // A live port in the folder, found while the folder is safe.
        DeviceListener listener;
        auto device = publish ("Mira Pro", listener);
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (joined (ports.getOutputNames()), "Mira Pro");

        testCase.makeUnsafe (portFolder());

        EXPECT_EQ (pathOf (ordo::getVirtualPortFolder (false)), "");
        // Being allowed to create the folder must not turn into repairing or replacing one that is
        // already there.
        EXPECT_EQ (pathOf (ordo::getVirtualPortFolder (true)), "");
        EXPECT_TRUE (ports.getOutputNames().isEmpty());
        EXPECT_TRUE (ports.getInputNames().isEmpty());
        EXPECT_EQ (ports.openOutput (0), nullptr);
        EXPECT_EQ (ports.openOutput ("Mira Pro"), nullptr);

        DeviceListener otherListener;
        juce::String error;
        EXPECT_EQ (ordo::VirtualMidiDevice::publish ("Mira Ex", otherListener, error), nullptr);
        EXPECT_TRUE (error.containsIgnoreCase ("folder")) << error;
        EXPECT_FALSE (runtimeDir.getChildFile ("elsewhere/Mira Ex").exists()) << "published through the link";

        // Clears everything at the port folder's path, so that the next case publishes into a
        // newly made private folder. The unlink deals with a link or plain file that is still
        // there, and does no harm when nothing is left.
        device.reset();
        portFolder().deleteRecursively();
        ::unlink (portFolder().getFullPathName().toRawUTF8());
        runtimeDir.getChildFile ("elsewhere").deleteRecursively();
    }
}

TEST_F (VirtualMidiPorts, PublishingRefusesNamesThatAreNotPortNames)
{
    // The names with a leading dot are hidden or mean the folder and its parent, and those with a
    // slash lead to another folder. The 200 characters would be a valid file name but are too long
    // for a socket address.
    const juce::String names[] = {
        "", ".hidden", ".", "..", "a/b", "../outside", juce::String::repeatedString ("x", 200)
    };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        DeviceListener listener;
        juce::String error;

        EXPECT_EQ (ordo::VirtualMidiDevice::publish (name, listener, error), nullptr);
        EXPECT_TRUE (error.isNotEmpty());
    }

    // Seen from the port folder, "../outside" would have ended up here.
    EXPECT_FALSE (runtimeDir.getChildFile ("outside").exists());
    EXPECT_TRUE (ports.getOutputNames().isEmpty());
}

TEST_F (VirtualMidiPorts, ListsSocketsSortedAsInputsAndOutputs)
{
    DeviceListener listeners[4];
    // Deliberately out of order, so that the sorted lists below cannot come from the order of
    // publishing.
    const char* const published[] = { "Zeta", "Mira Pro", "Alpha", "Mira Ex" };
    std::vector<std::unique_ptr<ordo::VirtualMidiDevice>> devices;

    for (size_t i = 0; i < std::size (published); ++i)
    {
        devices.push_back (publish (published[i], listeners[i]));
        ASSERT_NE (devices.back(), nullptr);
    }

    // Things in the folder that are not ports.
    ASSERT_TRUE (portFolder().getChildFile ("Beta").replaceWithText ("a plain file"));
    ASSERT_TRUE (portFolder().getChildFile ("Gamma").createDirectory());

    EXPECT_EQ (joined (ports.getOutputNames()), "Alpha, Mira Ex, Mira Pro, Zeta");
    EXPECT_EQ (joined (ports.getInputNames()), "Alpha, Mira Ex, Mira Pro, Zeta");

    // A position of the list opens the port of that name.
    auto output = ports.openOutput (2);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getName(), "Mira Pro");
    EXPECT_TRUE (output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    // Position 2 of the sorted list is the device that was published second, so its listener has
    // index 1.
    EXPECT_TRUE (listeners[1].waitForMessages (1));

    // Four ports have positions 0 to 3, so 4 is the first one past the end. -1 is what a failed
    // search with indexOf gives.
    EXPECT_EQ (ports.openOutput (4), nullptr);
    EXPECT_EQ (ports.openOutput (-1), nullptr);
    EXPECT_EQ (ports.openOutput ("mira pro"), nullptr);
    EXPECT_EQ (ports.openOutput ("Beta"), nullptr);
}

TEST_F (VirtualMidiPorts, OpensByExactCaseSensitiveName)
{
    DeviceListener upper, lower, longer;
    const std::unique_ptr<ordo::VirtualMidiDevice> devices[] = { publish ("Mira Pro", upper),
                                                                 publish ("mira pro", lower),
                                                                 publish ("Mira Pro 2", longer) };
    for (const auto& device : devices)
        ASSERT_NE (device, nullptr);

    // A null listener marks a name that must not open anything: other case, only the beginning of
    // a name, a stray space before or after, and the empty name.
    const std::pair<const char*, DeviceListener*> cases[] = {
        { "Mira Pro", &upper }, { "mira pro", &lower },   { "Mira Pro 2", &longer }, { "MIRA PRO", nullptr },
        { "Mira", nullptr },    { " Mira Pro", nullptr }, { "Mira Pro ", nullptr },  { "", nullptr },
    };

    for (const auto& [name, listener] : cases)
    {
        SCOPED_TRACE (name);
        auto output = ports.openOutput (juce::String (name));

        if (listener == nullptr)
        {
            EXPECT_EQ (output, nullptr);
            continue;
        }

        ASSERT_NE (output, nullptr);
        EXPECT_EQ (output->getName(), name);

        // The message reaches that device and no other.
        const auto message = juce::MidiMessage::controllerEvent (1, 7, (int) std::strlen (name));
        // The controller value is the length of the name: 10 for "Mira Pro 2", but 8 for both
        // "Mira Pro" and "mira pro". Those two are told apart by which listener gets the message,
        // not by its bytes.
        EXPECT_TRUE (output->sendMessageNow (message));
        ASSERT_TRUE (listener->waitForMessages (1));
        EXPECT_EQ (listener->received(), std::vector<std::string> { hexOf (message) });
    }

    // Three names opened and one message was sent to each, so a higher total means that a message
    // also reached a second device.
    EXPECT_EQ (upper.received().size() + lower.received().size() + longer.received().size(), 3u);
}

TEST_F (VirtualMidiPorts, ScopedPortSystemReplacesAndRestores)
{
    DeviceListener listener;
    auto device = publish ("Mira Pro", listener);
    ASSERT_NE (device, nullptr);

    ordo::VirtualMidiPortSystem inner;
    // Compared by address at the end, to show that the very same system is back in use.
    auto* const inUse = &ordo::midiPorts();

    {
        const ordo::ScopedMidiPortSystem outerScope (ports);
        EXPECT_EQ (&ordo::midiPorts(), &ports);
        EXPECT_EQ (joined (ordo::midiPorts().getOutputNames()), "Mira Pro");

        {
            const ordo::ScopedMidiPortSystem innerScope (inner);
            EXPECT_EQ (&ordo::midiPorts(), &inner);
        }

        EXPECT_EQ (&ordo::midiPorts(), &ports);
    }

    EXPECT_EQ (&ordo::midiPorts(), inUse);
}

TEST_F (VirtualMidiPorts, ANameInUseByALiveDeviceIsRefused)
{
    DeviceListener listener;
    auto device = publish ("Mira Pro", listener);
    ASSERT_NE (device, nullptr);

    DeviceListener secondListener;
    juce::String error;
    EXPECT_EQ (ordo::VirtualMidiDevice::publish ("Mira Pro", secondListener, error), nullptr);
    EXPECT_TRUE (error.contains ("Mira Pro")) << error;

    // The first device still has its port.
    auto output = ports.openOutput ("Mira Pro");
    ASSERT_NE (output, nullptr);
    // A new open goes through the socket file, so this also shows that the refused attempt neither
    // removed nor replaced it.
    EXPECT_TRUE (output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    EXPECT_TRUE (listener.waitForMessages (1));
}

TEST_F (VirtualMidiPorts, AStaleSocketIsReplaced)
{
    // Nothing has been published yet, and a plain bind does not create the folder, so it has to be
    // made first.
    ASSERT_NE (pathOf (ordo::getVirtualPortFolder (true)), "");
    leaveDeadSocket (portFolder().getChildFile ("Mira Pro"));

    DeviceListener listener;
    auto device = publish ("Mira Pro", listener);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (joined (ports.getOutputNames()), "Mira Pro");

    auto output = ports.openOutput ("Mira Pro");
    ASSERT_NE (output, nullptr);
    EXPECT_TRUE (output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    EXPECT_TRUE (listener.waitForMessages (1));
}

TEST_F (VirtualMidiPorts, OnlySocketsThatADeviceServesAreListed)
{
    ASSERT_NE (pathOf (ordo::getVirtualPortFolder (true)), "");

    // Served: a device, and a program that listens but takes no connection
    // (frozen, or busy elsewhere), with a connection already waiting.
    DeviceListener listener;
    auto device = publish ("Mira Pro", listener);
    ASSERT_NE (device, nullptr);

    sockaddr_un address;
    ASSERT_TRUE (makeAddress (portFolder().getChildFile ("Mira Ex"), address));
    const auto frozen = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (frozen, 0);
    ASSERT_EQ (::bind (frozen, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    ASSERT_EQ (::listen (frozen, 1), 0);
    // This succeeds although nobody accepts. It has to stay the only connection in the queue for
    // the check near the end to mean anything.
    const auto waiting = connectRaw (portFolder().getChildFile ("Mira Ex"));
    ASSERT_GE (waiting, 0);

    // Left behind by devices that died: served by nobody.
    const juce::StringArray dead { "Varo firmware upgrade", "Zeta" };
    for (const auto& name : dead)
        leaveDeadSocket (portFolder().getChildFile (name));

    // Not ours to remove: a dead socket of another user, and what is no socket.
    const auto othersDead = portFolder().getChildFile ("Other user's");
    if (::getuid() == 0)
    {
        leaveDeadSocket (othersDead);
        ASSERT_EQ (::lchown (othersDead.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    }

    // The dead socket lies outside the port folder and is reached by a link inside it. Listing
    // must neither show the link nor follow it and remove the target.
    const auto deadElsewhere = runtimeDir.getChildFile ("elsewhere");
    leaveDeadSocket (deadElsewhere);
    ASSERT_EQ (::symlink (deadElsewhere.getFullPathName().toRawUTF8(),
                          portFolder().getChildFile ("Link").getFullPathName().toRawUTF8()),
               0);
    ASSERT_TRUE (portFolder().getChildFile ("Beta").replaceWithText ("a plain file"));

    // Listing also clears away the user's own dead sockets, so the checks on the files below
    // depend on this call having been made.
    EXPECT_EQ (joined (ports.getOutputNames()), "Mira Ex, Mira Pro");
    EXPECT_EQ (joined (ports.getInputNames()), "Mira Ex, Mira Pro");

    // The dead sockets of ours are gone; nothing else was touched.
    for (const auto& name : dead)
        EXPECT_FALSE (isSocket (portFolder().getChildFile (name))) << name;

    if (::getuid() == 0)
    {
        EXPECT_TRUE (isSocket (othersDead));
        EXPECT_FALSE (ports.getOutputNames().contains ("Other user's"));
    }

    EXPECT_TRUE (portFolder().getChildFile ("Link").isSymbolicLink());
    EXPECT_TRUE (isSocket (deadElsewhere));
    EXPECT_TRUE (portFolder().getChildFile ("Beta").existsAsFile());
    EXPECT_TRUE (isSocket (portFolder().getChildFile ("Mira Ex")));
    EXPECT_TRUE (isSocket (device->getSocketFile()));

    // Finding out which sockets are served connected to no device: the
    // frozen one has only the connection that was waiting, and the device
    // none (a device counts its connections, mira-sim prints them).
    const auto accepted = ::accept (frozen, nullptr, nullptr);
    EXPECT_GE (accepted, 0);
    pollfd more { frozen, POLLIN, 0 };
    // The accept above took the one expected connection. A poll with a time limit of 0 returns at
    // once, and 0 means that no other is queued.
    EXPECT_EQ (::poll (&more, 1, 0), 0) << "a connection beyond the one that was waiting";
    EXPECT_EQ (device->getNumConnections(), 0);

    // The list's positions open the served ports.
    auto output = ports.openOutput (1);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getName(), "Mira Pro");
    EXPECT_EQ (ports.openOutput ("Varo firmware upgrade"), nullptr);

    // accept was only expected to succeed, not asserted, so its descriptor can be -1 here.
    for (const auto fd : { accepted, waiting, frozen })
        if (fd >= 0)
            ::close (fd);
}

TEST_F (VirtualMidiPorts, OutputReachesTheDeviceAsWholeMessages)
{
    DeviceListener listener;
    auto device = publish ("Mira Pro", listener);
    ASSERT_NE (device, nullptr);

    auto output = ports.openOutput ("Mira Pro");
    ASSERT_NE (output, nullptr);

    auto expected = someMessages();
    for (const auto& message : expected)
        EXPECT_TRUE (output->sendMessageNow (message));

    // Both events have position 0, and a MidiBuffer keeps events of equal position in the order
    // they were added. The note off therefore follows the SysEx.
    juce::MidiBuffer buffer;
    buffer.addEvent (longSysEx(), 0);
    buffer.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    EXPECT_TRUE (output->sendBlockOfMessagesNow (buffer));
    expected.push_back (longSysEx());
    expected.push_back (juce::MidiMessage::noteOff (1, 60));

    EXPECT_TRUE (output->isConnected());
    ASSERT_TRUE (listener.waitForMessages (expected.size()));
    // One comparison covers the order across both ways of sending and shows that the long SysEx
    // arrives as a single message.
    EXPECT_EQ (listener.received(), hexOf (expected));
}

TEST_F (VirtualMidiPorts, DeviceReadsRunningStatusAndPiecesFromAnyProgram)
{
    DeviceListener listener;
    auto device = publish ("Mira Pro", listener);
    ASSERT_NE (device, nullptr);

    const auto fd = connectRaw (device->getSocketFile());
    ASSERT_GE (fd, 0);

    const juce::uint8 pieces[][3] = {
        { 0x90, 0x3C, 0x64 }, // note on
        { 0x3E, 0x64, 0xF0 }, // note on, running status; a SysEx begins
        { 0x01, 0x02, 0xF7 }, // the SysEx ends
    };

    // Each piece completes one message; the next is sent once it has arrived.
    for (size_t i = 0; i < std::size (pieces); ++i)
    {
        // MSG_NOSIGNAL makes a send to a closed connection return an error where it would
        // otherwise raise SIGPIPE and end the test program.
        EXPECT_EQ (::send (fd, pieces[i], sizeof (pieces[i]), MSG_NOSIGNAL), (ssize_t) sizeof (pieces[i]));
        // Without this wait the stream could join the pieces, and the device might read all nine
        // bytes at once. The SysEx would then never be split between two reads.
        ASSERT_TRUE (listener.waitForMessages (i + 1));
    }

    // The second note went out as 3E 64 alone; its 90 is carried over from the first message.
    EXPECT_EQ (listener.received(), (std::vector<std::string> { "90 3C 64", "90 3E 64", "F0 01 02 F7" }));
    ::close (fd);
}

TEST_F (VirtualMidiPorts, DeviceOutputReachesTheInputOnThePortsThread)
{
    DeviceListener listener;
    auto device = publish ("Mira Pro", listener);
    ASSERT_NE (device, nullptr);

    InputCallback callback;
    auto input = ports.openInput ("Mira Pro", callback);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getName(), "Mira Pro");
    input->start();
    // The open can return before the device's thread has taken the connection in, and a message
    // sent before that could miss it.
    ASSERT_TRUE (listener.waitForConnections (1));

    auto expected = someMessages();
    expected.push_back (longSysEx());

    // The counter is in milliseconds and the time stamps are in seconds. Taken before the first
    // send and after the last arrival, the two readings must enclose every stamp.
    const auto before = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    for (const auto& message : expected)
        device->send (message);

    ASSERT_TRUE (callback.waitForMessages (expected.size()));
    const auto after = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    EXPECT_EQ (callback.received(), hexOf (expected));

    // Held while the fields are read directly, so received() must not be called in the rest of
    // this test.
    const std::scoped_lock lock (callback.mutex);
    for (size_t i = 0; i < callback.messages.size(); ++i)
    {
        EXPECT_NE (callback.threads[i], std::this_thread::get_id()) << "message " << i;
        EXPECT_GE (callback.messages[i].getTimeStamp(), before) << "message " << i;
        EXPECT_LE (callback.messages[i].getTimeStamp(), after) << "message " << i;
    }
}

TEST_F (VirtualMidiPorts, DeviceOutputReachesEveryConnection)
{
    DeviceListener listener;
    auto device = publish ("Mira Pro", listener);
    ASSERT_NE (device, nullptr);

    InputCallback firstCallback, secondCallback;
    auto first = ports.openInput ("Mira Pro", firstCallback);
    auto second = ports.openInput ("Mira Pro", secondCallback);
    auto output = ports.openOutput ("Mira Pro"); // reads nothing; must hold up nobody
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (output, nullptr);
    first->start();
    second->start();
    // The output counts as well: it is a connection like the two inputs, although it only sends.
    ASSERT_TRUE (listener.waitForConnections (3));
    EXPECT_EQ (device->getNumConnections(), 3);

    const auto messages = someMessages();
    for (const auto& message : messages)
        device->send (message);

    ASSERT_TRUE (firstCallback.waitForMessages (messages.size()));
    ASSERT_TRUE (secondCallback.waitForMessages (messages.size()));
    EXPECT_EQ (firstCallback.received(), hexOf (messages));
    EXPECT_EQ (secondCallback.received(), hexOf (messages));

    // Closing the ports closes their connections.
    first.reset();
    second.reset();
    output.reset();
    // The device notices the closing on its own thread, so this has to be waited for. The count
    // may pass through 2 and 1 on the way.
    EXPECT_TRUE (listener.waitForConnections (0));
    EXPECT_EQ (device->getNumConnections(), 0);
}

TEST_F (VirtualMidiPorts, DeletingTheDeviceRemovesItsPort)
{
    DeviceListener listener;
    auto device = publish ("Mira Pro", listener);
    ASSERT_NE (device, nullptr);

    const auto socketFile = device->getSocketFile();
    EXPECT_EQ (pathOf (socketFile), pathOf (portFolder().getChildFile ("Mira Pro")));
    EXPECT_TRUE (isSocket (socketFile));

    device.reset();

    // Checked without a wait: the file must be gone by the time the device's destructor returns.
    EXPECT_FALSE (socketFile.exists());
    EXPECT_TRUE (ports.getOutputNames().isEmpty());
    EXPECT_TRUE (ports.getInputNames().isEmpty());
}

TEST_F (VirtualMidiPorts, OpeningAPortWhoseDeviceHasGoneGivesNull)
{
    const std::pair<const char*, std::function<void (std::unique_ptr<ordo::VirtualMidiDevice>&)>> cases[] = {
        { "socket file removed",
          [] (auto& device) {
              // The device stays alive and keeps listening; only the file by which it can be
              // reached is gone.
              ASSERT_EQ (::unlink (device->getSocketFile().getFullPathName().toRawUTF8()), 0) << std::strerror (errno);
          } },
        { "device deleted", [] (auto& device) { device.reset(); } },
        { "device died, its socket file left behind",
          [] (auto& device)
          {
              // The path is copied while the device exists. Deleting the device frees the path,
              // which the bind of the dead socket needs.
              const auto socketFile = device->getSocketFile();
              device.reset();
              leaveDeadSocket (socketFile);
          } },
    };

    for (const auto& [name, goAway] : cases)
    {
        SCOPED_TRACE (name);

        DeviceListener listener;
        auto device = publish ("Mira Pro", listener);
        ASSERT_NE (device, nullptr);

        // Listed while it was there, then opened from that list.
        const auto index = ports.getOutputNames().indexOf ("Mira Pro");
        ASSERT_EQ (index, 0);

        goAway (device);

        IgnoringCallback callback;
        // The index is from a list that no longer holds, so position 0 must not open anything now.
        EXPECT_EQ (ports.openOutput (index), nullptr);
        EXPECT_EQ (ports.openInput (index, callback), nullptr);
        EXPECT_EQ (ports.openOutput ("Mira Pro"), nullptr);
        EXPECT_EQ (ports.openInput ("Mira Pro", callback), nullptr);

        // In the first case the device is still running and has to go before the name is used
        // again. The unlink then removes the socket file that the last case leaves.
        device.reset();
        ::unlink (portFolder().getChildFile ("Mira Pro").getFullPathName().toRawUTF8());
    }
}

namespace
{
/** The ways a device leaves its port's users: it ends, or it restarts. */
using GoAway = std::function<void (std::unique_ptr<ordo::VirtualMidiDevice>&)>;

// The first way leaves the caller's pointer null; the second leaves the device published under its
// name. A test can tell them apart by that pointer.
std::vector<std::pair<const char*, GoAway>> waysToGoAway()
{
    return { { "device deleted", [] (auto& device) { device.reset(); } },
             { "connections dropped", [] (auto& device) { device->dropConnections(); } } };
}
} // namespace

TEST_F (VirtualMidiPorts, OutputToADeviceThatGoesAwayMidStreamFails)
{
    // SIGPIPE at its default, which ends the process: a send into a closed
    // connection must not raise it.
    const auto previousHandler = std::signal (SIGPIPE, SIG_DFL);

    for (const auto& [name, goAway] : waysToGoAway())
    {
        SCOPED_TRACE (name);

        DeviceListener listener;
        auto device = publish ("Mira Pro", listener);
        ASSERT_NE (device, nullptr);

        auto output = ports.openOutput ("Mira Pro");
        ASSERT_NE (output, nullptr);
        ASSERT_TRUE (listener.waitForConnections (1));

        // Sends without pause until a send fails, or for the timeout at most.
        auto sending = std::async (std::launch::async,
                                   [&output]
                                   {
                                       const auto sysEx = longSysEx();
                                       // The limit lets this thread end by itself. If an assertion
                                       // leaves the test early, the future's destructor waits for
                                       // the thread, and that happens before the output it uses is
                                       // destroyed.
                                       const auto end = std::chrono::steady_clock::now() + generousTimeout;

                                       while (std::chrono::steady_clock::now() < end)
                                           if (! output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, 1.0f)) ||
                                               ! output->sendMessageNow (sysEx))
                                               return false;

                                       return true;
                                   });

        ASSERT_TRUE (listener.waitForMessages (20)) << "the stream never got going";
        goAway (device);

        // The sender gives up after 10 seconds, so 15 leave it room to finish. A time-out here
        // means that it is stuck inside a send.
        ASSERT_EQ (sending.wait_for (generousTimeout + std::chrono::seconds (5)), std::future_status::ready);
        EXPECT_FALSE (sending.get()) << "sending went on after the device had gone";

        // The sending thread has ended by now, so the output is used by this thread alone. It must
        // keep failing and not connect again by itself, even where the device still has its port.
        EXPECT_FALSE (output->isConnected());
        EXPECT_FALSE (output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, 1.0f)));

        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        EXPECT_FALSE (output->sendBlockOfMessagesNow (buffer));

        if (device != nullptr)
        {
            // The device dropped its connections but still has its port.
            auto reopened = ports.openOutput ("Mira Pro");
            ASSERT_NE (reopened, nullptr);
            // Channel 2, key 61 and full velocity give 91 3D 7F, which cannot be mistaken for the
            // 90 3C 7F of the earlier stream.
            EXPECT_TRUE (reopened->sendMessageNow (juce::MidiMessage::noteOn (2, 61, 1.0f)));
            // What the old connection had sent may still be read after it.
            EXPECT_TRUE (listener.waitUntil (
                [&listener]
                {
                    // Reads the messages directly because waitUntil already holds the mutex;
                    // received() would lock it a second time.
                    return std::any_of (listener.messages.begin(), listener.messages.end(),
                                        [] (const auto& message) { return hexOf (message) == "91 3D 7F"; });
                }));
        }
    }

    std::signal (SIGPIPE, previousHandler);
}

TEST_F (VirtualMidiPorts, InputIsToldWhenTheDeviceGoesAway)
{
    for (const auto& [name, goAway] : waysToGoAway())
    {
        SCOPED_TRACE (name);

        DeviceListener listener;
        auto device = publish ("Mira Pro", listener);
        ASSERT_NE (device, nullptr);

        InputCallback callback;
        auto input = ports.openInput ("Mira Pro", callback);
        ASSERT_NE (input, nullptr);
        input->start();
        ASSERT_TRUE (listener.waitForConnections (1));

        // One message gets through first, so that the closing is reported on an input known to
        // have been working.
        device->send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        ASSERT_TRUE (callback.waitForMessages (1));

        goAway (device);

        EXPECT_TRUE (callback.waitForClosed());
        // Stopping and deleting the input must also work after its connection has ended from the
        // other side.
        input->stop();
        input.reset();
    }
}

#endif

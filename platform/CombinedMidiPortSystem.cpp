/*
 * Joins the port lists of several systems and turns a position in the joined list back into one
 * system and its own index. Both open calls take the same path: locate() asks the systems for
 * their names and finds the owner, the owner opens the port, and distinctPortNames() supplies the
 * name it reports. Nothing is remembered between calls, so an index is read against the list as it
 * stands when the port is opened.
 */
#include "CombinedMidiPortSystem.h"

#include "io/PlainDecimal.h"

namespace ordo
{
namespace
{
juce::String numbered (const juce::String& name, int number)
{
    return name + " (" + juce::String (number) + ")";
}

/** A port opened under the name the combined list gives it. */
class ListedOutputPort final : public MidiOutputPort
{
public:
    ListedOutputPort (const juce::String& listedName, std::unique_ptr<MidiOutputPort> openPort)
        : name (listedName)
        , port (std::move (openPort))
    {
    }

    juce::String getName() const override { return name; }
    bool sendMessageNow (const juce::MidiMessage& message) override { return port->sendMessageNow (message); }
    bool sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override
    {
        return port->sendBlockOfMessagesNow (buffer);
    }
    bool isConnected() const override { return port->isConnected(); }

private:
    juce::String name;
    std::unique_ptr<MidiOutputPort> port;
};

/** An input opened under its listed name: the callback hears of this port,
    not of the one inside it.
*/
class ListedInputPort final : public MidiInputPort, private MidiInputPortCallback
{
public:
    ListedInputPort (const juce::String& listedName, MidiInputPortCallback& portCallback)
        : name (listedName)
        , callback (portCallback)
    {
    }

    ~ListedInputPort() override { port = nullptr; } // stops the callbacks before anything else goes

    // Must succeed before start() or stop(), which use port unchecked; openInput() hands the
    // object out only then. The callbacks below don't read port, so one arriving before the
    // assignment would still be passed on.
    bool open (MidiPortSystem& system, int index)
    {
        port = system.openInput (index, *this);
        return port != nullptr;
    }

    juce::String getName() const override { return name; }
    void start() override { port->start(); }
    void stop() override { port->stop(); }

private:
    void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message) override
    {
        callback.handleIncomingMidiMessage (*this, message);
    }

    void inputPortClosed (MidiInputPort&) override { callback.inputPortClosed (*this); }

    juce::String name;
    MidiInputPortCallback& callback;
    std::unique_ptr<MidiInputPort> port;
};
/** Where the port at this position of the combined list lives: its system
    and its position there, with the combined names of that moment. Each
    system is asked once, so the names and the position describe the same
    moment.
*/
struct Located
{
    // Stays null when the index lies past the end of the joined list.
    MidiPortSystem* owner = nullptr;
    int indexInOwner = -1;
    juce::StringArray names;
};

template <typename ListNames>
Located locate (const std::vector<MidiPortSystem*>& systems, int index, ListNames&& listNames)
{
    Located found;

    for (auto* system : systems)
    {
        const auto own = listNames (*system);

        // The names gathered so far are the offset of this system's first port. With systems of 3
        // and 2 ports, index 4 fails 4 < 3, then passes 4 < 5 and gives 4 - 3 = 1. The null test
        // keeps the first match, since later systems would pass the comparison too.
        if (found.owner == nullptr && index < found.names.size() + own.size())
        {
            found.owner = system;
            found.indexInOwner = index - found.names.size();
        }

        // Gathering goes on after the owner is found, because a name in a later system can change
        // the number an earlier port gets.
        found.names.addArray (own);
    }

    return found;
}

} // namespace

// Keeps length and order, so an index into the input fits the result.
juce::StringArray distinctPortNames (const juce::StringArray& names)
{
    juce::StringArray distinct;

    for (const auto& name : names)
    {
        // Made-up names avoid every name in the input, so a hit here is a true repeat.
        if (! distinct.contains (name))
        {
            distinct.add (name);
            continue;
        }

        // A later number that no port of the list has as its own name, and
        // that no port listed so far has taken.
        int number = 2;
        while (names.contains (numbered (name, number)) || distinct.contains (numbered (name, number)))
            ++number;

        distinct.add (numbered (name, number));
    }

    return distinct;
}

juce::String portNameWithoutNumber (const juce::String& listedName)
{
    if (! listedName.endsWithChar (')'))
        return listedName;

    const auto open = listedName.lastIndexOf (" (");

    if (open < 0)
        return listedName;

    // For "A (12)" open is 1 and the length 6, so this takes characters 3 and 4, "12". Only the
    // last suffix goes: "A (2) (3)" becomes "A (2)".
    const auto digits = listedName.substring (open + 2, listedName.length() - 1);

    const auto number = readPlainDecimal (digits, 999'999'999, LeadingZeros::refused);

    // Numbering starts at 2, so "A (1)" is left whole.
    if (! number.has_value() || *number < 2)
        return listedName;

    return listedName.substring (0, open);
}

CombinedMidiPortSystem::CombinedMidiPortSystem (std::vector<MidiPortSystem*> systemsInOrder)
    : systems (std::move (systemsInOrder))
{
}

juce::StringArray CombinedMidiPortSystem::getOutputNames()
{
    juce::StringArray names;
    for (auto* system : systems)
        names.addArray (system->getOutputNames());
    return distinctPortNames (names);
}

juce::StringArray CombinedMidiPortSystem::getInputNames()
{
    juce::StringArray names;
    for (auto* system : systems)
        names.addArray (system->getInputNames());
    return distinctPortNames (names);
}

std::unique_ptr<MidiOutputPort> CombinedMidiPortSystem::openOutput (int index)
{
    // A negative index would pass the comparison in locate() at the first system.
    if (index < 0)
        return nullptr;

    const auto found = locate (systems, index, [] (MidiPortSystem& system) { return system.getOutputNames(); });

    if (found.owner == nullptr)
        return nullptr;

    auto port = found.owner->openOutput (found.indexInOwner);

    if (port == nullptr)
        return nullptr;

    const auto listedName = distinctPortNames (found.names)[index];

    if (port->getName() == listedName)
        return port;

    return std::make_unique<ListedOutputPort> (listedName, std::move (port));
}

std::unique_ptr<MidiInputPort> CombinedMidiPortSystem::openInput (int index, MidiInputPortCallback& callback)
{
    if (index < 0)
        return nullptr;

    const auto found = locate (systems, index, [] (MidiPortSystem& system) { return system.getInputNames(); });

    if (found.owner == nullptr)
        return nullptr;

    // The wrapper has to exist before the port opens, as it is the callback the inner port
    // receives.
    auto port = std::make_unique<ListedInputPort> (distinctPortNames (found.names)[index], callback);
    return port->open (*found.owner, found.indexInOwner) ? std::move (port) : nullptr;
}
} // namespace ordo

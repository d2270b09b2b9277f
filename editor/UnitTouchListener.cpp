#include "UnitTouchListener.h"

UnitTouchListener::UnitTouchListener (std::function<juce::ValueTree()> currentMap, std::function<void (int id)> touched)
    : getCurrentMap (std::move (currentMap))
    , onTouched (std::move (touched))
{
}

UnitTouchListener::~UnitTouchListener()
{
    // Deleting the port waits until no callback runs; the update still
    // waiting is cancelled with the AsyncUpdater.
    stop();
}

void UnitTouchListener::listenTo (const juce::String& portName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (portName == listenedName && isListening())
        return;

    stop();
    listenedName = portName;

    if (portName.isEmpty())
        return;

    port = ordo::midiPorts().openInput (portName, *this);

    if (port != nullptr)
        port->start();
}

void UnitTouchListener::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (port != nullptr)
        port->stop();

    port = nullptr;
    portClosed = false;
    listenedName = {};

    // What the old port delivered is not the new one's.
    cancelPendingUpdate();
    const std::scoped_lock lock (latestLock);
    latest.reset();
}

bool UnitTouchListener::isListening() const
{
    return port != nullptr && ! portClosed;
}

void UnitTouchListener::handleIncomingMidiMessage (ordo::MidiInputPort&, const juce::MidiMessage& message)
{
    const auto decoded = decodeControlMessage (message);

    if (! decoded.has_value())
        return;

    {
        const std::scoped_lock lock (latestLock);
        latest = decoded;
    }

    triggerAsyncUpdate();
}

void UnitTouchListener::inputPortClosed (ordo::MidiInputPort&)
{
    portClosed = true;
}

void UnitTouchListener::handleAsyncUpdate()
{
    std::optional<ControlMessage> message;

    {
        const std::scoped_lock lock (latestLock);
        std::swap (message, latest);
    }

    if (! message.has_value())
        return;

    const auto ids = findControlsSending (getCurrentMap(), *message);

    if (! ids.empty() && onTouched)
        onTouched (ids.front());
}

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

    // A unit that is not there yet (or not any more) is looked for until it is.
    if (portName.isNotEmpty() && ! open())
    {
        portClosed = true;
        startTimer (lookAgainMs);
    }
}

bool UnitTouchListener::open()
{
    port = ordo::midiPorts().openInput (listenedName, *this);

    if (port == nullptr)
        return false;

    port->start();
    return true;
}

void UnitTouchListener::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD

    stopTimer();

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

    // The message thread starts looking for the unit's return.
    triggerAsyncUpdate();
}

void UnitTouchListener::timerCallback()
{
    if (! portClosed || listenedName.isEmpty())
    {
        stopTimer();
        return;
    }

    if (! ordo::midiPorts().getInputNames().contains (listenedName))
        return;

    // The closed port goes first: its thread says nothing more. A new port
    // may close as soon as it opens, so it is counted open before.
    port = nullptr;
    portClosed = false;

    if (open())
        stopTimer();
    else
        portClosed = true; // listed, but it did not open: tried again
}

void UnitTouchListener::handleAsyncUpdate()
{
    if (portClosed && listenedName.isNotEmpty() && ! isTimerRunning())
        startTimer (lookAgainMs);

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

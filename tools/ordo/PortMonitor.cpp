/*
 * Queues the messages that the port's thread delivers until the main thread takes them, and puts a
 * message into words. A kept message or the closing of the port changes the shared state under the
 * lock and then signals the condition variable; take() sleeps on that and empties the queue in one
 * swap.
 */
#include "PortMonitor.h"

#include "io/HexText.h"
#include "model/ControlLookup.h"

#include <utility>

namespace ordo::cli
{
PortMonitor::~PortMonitor()
{
    // Done without the lock: closing waits for a running delivery, which may itself need the lock
    // to finish.
    port = nullptr;
}

bool PortMonitor::open (const juce::String& portName)
{
    port = midiPorts().openInput (portName, *this);

    if (port == nullptr)
        return false;

    port->start();
    return true;
}

bool PortMonitor::take (std::vector<Arrival>& arrivals, int timeoutMs)
{
    arrivals.clear();

    std::unique_lock<std::mutex> guard (lock);
    // The condition is tested before sleeping and after each wake, so news that came earlier is
    // not missed; a timeout goes on with nothing taken, which still gives true while the port is
    // open.
    arrived.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                      [this] { return closed || ! waiting.empty() || dropped > 0; });

    // Swapped rather than copied: both vectors keep their room, which the
    // bound above keeps small.
    std::swap (arrivals, waiting);

    // These were dropped after the last message kept, so their gap belongs at the end.
    if (dropped > 0)
        arrivals.push_back ({ {}, dropped });

    waitingMessages = 0;
    waitingBytes = 0;
    dropped = 0;

    return ! arrivals.empty() || ! closed;
}

void PortMonitor::handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto size = (size_t) message.getRawDataSize();

        if (waitingMessages >= maxWaiting || waitingBytes + size > maxWaitingBytes)
        {
            ++dropped;
            return;
        }

        // Room can return without a take: with 1048000 bytes waiting, a message of 1000 is dropped
        // but one of 3 then fits, and the gap of 1 goes in before it.
        if (dropped > 0)
            waiting.push_back ({ {}, std::exchange (dropped, 0) });

        waiting.push_back ({ message, 0 });
        ++waitingMessages;
        waitingBytes += size;
    }

    arrived.notify_one();
}

void PortMonitor::inputPortClosed (MidiInputPort&)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        closed = true;
    }

    arrived.notify_one();
}

//==============================================================================
namespace
{
constexpr int shownBytes = 16;

juce::String hexOfStart (const juce::MidiMessage& message)
{
    const auto size = message.getRawDataSize();
    const auto hex = ordo::hexBytes (message.getRawData(), (size_t) juce::jmin (size, shownBytes));
    return size <= shownBytes ? hex : hex + " ... (" + juce::String (size) + " bytes)";
}

juce::String controlsText (const std::vector<int>& ids)
{
    if (ids.empty())
        return "no control";

    juce::StringArray texts;
    for (const auto id : ids)
        texts.add (juce::String (id));

    return (ids.size() == 1 ? "control " : "controls ") + texts.joinIntoString (", ");
}
} // namespace

juce::String describeIncomingMessage (const juce::MidiMessage& message, const juce::ValueTree& map)
{
    const auto decoded = decodeControlMessage (message);

    if (! decoded.has_value())
        return hexOfStart (message) + ": no control";

    auto text = describeControlMessage (*decoded);

    // With true, a note-on of velocity 0 stays a note-on and reads "velocity 0"; "(note off)" is
    // kept for real note-off messages.
    if (message.isNoteOn (true))
        text << ", velocity " << (int) message.getVelocity();
    else if (message.isNoteOff (false))
        text << ", velocity " << (int) message.getVelocity() << " (note off)";
    else if (message.isController())
        text << ", value " << message.getControllerValue();
    else if (message.isPitchWheel())
        text << ", value " << message.getPitchWheelValue();

    return text + ": " + controlsText (findControlsSending (map, *decoded));
}
} // namespace ordo::cli

#include "PortMonitor.h"

#include "model/ControlLookup.h"

namespace ordo::cli
{
PortMonitor::~PortMonitor()
{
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

bool PortMonitor::take (std::vector<juce::MidiMessage>& messages, int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    arrived.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return closed || ! waiting.empty(); });

    const auto hadMessages = ! waiting.empty();
    messages.insert (messages.end(), waiting.begin(), waiting.end());
    waiting.clear();

    return hadMessages || ! closed;
}

void PortMonitor::handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        waiting.push_back (message);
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
    const auto hex = juce::String::toHexString (message.getRawData(), juce::jmin (size, shownBytes), 1).toUpperCase();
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

#pragma once

#include "platform/MidiPorts.h"

#include <juce_data_structures/juce_data_structures.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace ordo::cli
{
/** What arrives on one MIDI input, kept for the main thread to show.

    The port's own thread delivers the messages and the news that the port
    closed; the main thread opens the monitor, takes what arrived and deletes
    it (which closes the port and waits until no delivery is running).

    What waits to be taken is bounded: a unit (or anything else on the port)
    can send far faster than a terminal or a pipe takes lines. When
    maxWaiting messages, or maxWaitingBytes of them, wait, what arrives is
    dropped and counted, and the count takes the place of the gap among the
    messages taken.
*/
class PortMonitor final : private MidiInputPortCallback
{
public:
    static constexpr size_t maxWaiting = 10000;
    static constexpr size_t maxWaitingBytes = 1 << 20;

    /** A message that arrived; or, when dropped is not 0, the place of that
        many messages that were dropped.
    */
    struct Arrival
    {
        juce::MidiMessage message;
        juce::int64 dropped = 0;
    };

    PortMonitor() = default;
    ~PortMonitor() override;

    /** Opens and starts the input of exactly this name; false when there is
        none or it cannot be opened.
    */
    bool open (const juce::String& portName);

    /** Waits up to timeoutMs for messages; moves those that arrived, in
        order, into arrivals (which is emptied first), with the gaps where
        some were dropped. Gives false once the port has closed and every
        message that came before has been taken.
    */
    bool take (std::vector<Arrival>& arrivals, int timeoutMs);

    PortMonitor (const PortMonitor&) = delete;
    PortMonitor& operator= (const PortMonitor&) = delete;

private:
    void handleIncomingMidiMessage (MidiInputPort& source, const juce::MidiMessage& message) override;
    void inputPortClosed (MidiInputPort& source) override;

    std::mutex lock;
    std::condition_variable arrived;
    std::vector<Arrival> waiting; // under the lock
    size_t waitingMessages = 0;   // under the lock
    size_t waitingBytes = 0;      // under the lock
    juce::int64 dropped = 0;      // under the lock: since the last message kept
    bool closed = false;          // under the lock

    std::unique_ptr<MidiInputPort> port; // last, so that it goes first
};

/** One line for a message from the unit, with the controls of the mapping
    that send it:

        note, channel 1, number 60, velocity 127: control 59
        note, channel 1, number 60, velocity 64 (note off): control 59
        cc, channel 16, number 7, value 100: controls 12, 13
        program, channel 2, number 5: control 4
        pitch, channel 1, value 8192: control 100
        F0 1D 03 00 4F 00 7F 7F F7: no control

    A message that no control can send (System Exclusive, clock, aftertouch
    ...) is shown as its bytes in upper-case hex, the first 16 only and then
    "... (N bytes)" for a longer one. Any thread.
*/
juce::String describeIncomingMessage (const juce::MidiMessage& message, const juce::ValueTree& map);
} // namespace ordo::cli

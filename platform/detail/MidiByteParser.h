#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

/*  Turns a stream of MIDI bytes, as it arrives on a virtual port's connection
    in pieces of any size, into whole messages.

    Channel messages may use running status. System Exclusive messages run from
    F0 to F7. Real-time bytes (F8, FA-FC, FE, FF) are messages of their own
    wherever they occur, even inside a System Exclusive message; the undefined
    F9 and FD are dropped there. Bytes that belong to no
    message (data bytes without a status, an unfinished message cut short by a
    new status byte, F4/F5, a stray F7) are dropped. Not thread-safe: one
    parser per connection, fed by one thread.
*/
namespace ordo::detail
{
class MidiByteParser
{
public:
    using MessageHandler = std::function<void (const juce::MidiMessage&)>;

    /** Longest System Exclusive message kept, F0 and F7 included; a longer
        one is dropped whole.
    */
    static constexpr int maxSysExSize = 65536;

    /** A parser that keeps System Exclusive messages of up to largestSysEx
        bytes (a fuzzer sets a small limit, to reach it with short inputs).
    */
    explicit MidiByteParser (MessageHandler handler, int largestSysEx = maxSysExSize);

    /** Parses the next bytes; every message completed by them is handed on
        with the given time stamp.
    */
    void push (const juce::uint8* data, size_t size, double timeStamp);

    /** Forgets any unfinished message and the running status. */
    void reset();

private:
    void handleStatus (juce::uint8 status, double timeStamp);
    void emit (const juce::uint8* data, int size, double timeStamp);

    MessageHandler handler;
    const size_t sysExLimit;
    juce::uint8 runningStatus = 0;
    juce::uint8 pending[3] {};
    int pendingSize = 0;
    int expectedSize = 0;
    bool inSysEx = false;
    bool sysExOverflow = false;

    /** The System Exclusive message so far; grows by doubling, as a message
        arrives a byte at a time.
    */
    std::vector<juce::uint8> sysEx;
};
} // namespace ordo::detail

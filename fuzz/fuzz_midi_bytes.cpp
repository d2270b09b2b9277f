#include "FuzzTarget.h"
#include "platform/detail/MidiByteParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

/*  Arbitrary bytes into the byte parser of the virtual ports, as they would
    arrive on a connection. Every message it hands on must be one whole MIDI
    message: a status byte, the length that status implies and data bytes
    below 0x80, or a System Exclusive message framed by F0 and F7 and no
    longer than the parser's limit. Cutting the same bytes into other pieces
    must give the same messages, and after reset() the parser must read a
    fresh message as if it were new. The parsers here keep System Exclusive
    messages of up to 40 bytes, so that short inputs reach the limit too.
*/
namespace
{
using Bytes = std::vector<juce::uint8>;
using Parser = ordo::detail::MidiByteParser;

constexpr int sysExLimit = 40;

/** The length of a message of its own that starts with this status (not F0);
    0 for a status that never is one (F4, F5, F7, F9, FD). Written out here
    from the MIDI message lengths every device uses, not taken from the parser,
    so a fault in the parser cannot hide in its own check.
*/
int lengthOfMessageStartingWith (juce::uint8 status)
{
    if (status < 0xF0)
        return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;

    switch (status)
    {
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        case 0xF6:
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
        case 0xFF: return 1;
        default: return 0;
    }
}

void checkMessage (const juce::MidiMessage& message, double timeStamp)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    ORDO_FUZZ_REQUIRE (size >= 1);
    ORDO_FUZZ_REQUIRE (data[0] >= 0x80);
    ORDO_FUZZ_REQUIRE (message.getTimeStamp() == timeStamp);

    if (data[0] == 0xF0)
    {
        ORDO_FUZZ_REQUIRE (size >= 2 && size <= sysExLimit);
        ORDO_FUZZ_REQUIRE (data[size - 1] == 0xF7);

        for (int i = 1; i < size - 1; ++i)
            ORDO_FUZZ_REQUIRE (data[i] < 0x80);

        ORDO_FUZZ_REQUIRE (message.isSysEx() && message.getSysExDataSize() == size - 2);
        return;
    }

    ORDO_FUZZ_REQUIRE (size == lengthOfMessageStartingWith (data[0]));

    for (int i = 1; i < size; ++i)
        ORDO_FUZZ_REQUIRE (data[i] < 0x80);
}

/** The messages the parser gives for the bytes, pushed in pieces of the
    sizes that pieceSize() gives for the position.
*/
template <typename PieceSize> std::vector<Bytes> parse (const juce::uint8* data, size_t size, PieceSize pieceSize)
{
    std::vector<Bytes> messages;
    double timeStamp = 0.0;

    Parser parser (
        [&] (const juce::MidiMessage& message)
        {
            checkMessage (message, timeStamp);
            messages.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
        },
        sysExLimit);

    for (size_t start = 0; start < size;)
    {
        const auto length = std::min (pieceSize (start), size - start);
        timeStamp = (double) start;
        parser.push (data + start, length, timeStamp);
        start += length;
    }

    // Whatever was left unfinished, and the running status, a reset forgets:
    // the data byte before the note belongs to nothing.
    parser.reset();
    const auto count = messages.size();
    const juce::uint8 fresh[] = { 0x3C, 0x90, 0x3C, 0x40 };
    timeStamp = -1.0;
    parser.push (fresh, sizeof (fresh), timeStamp);
    ORDO_FUZZ_REQUIRE (messages.size() == count + 1);
    ORDO_FUZZ_REQUIRE ((messages.back() == Bytes { 0x90, 0x3C, 0x40 }));
    messages.pop_back();

    return messages;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto whole = parse (data, size, [size] (size_t) { return size; });
    const auto byteByByte = parse (data, size, [] (size_t) { return (size_t) 1; });

    // Pieces of 1 to 8 bytes, their sizes chosen by the bytes themselves.
    const auto pieces = parse (data, size, [data] (size_t start) { return (size_t) (data[start] % 8) + 1; });

    ORDO_FUZZ_REQUIRE (whole == byteByByte);
    ORDO_FUZZ_REQUIRE (whole == pieces);
    return 0;
}

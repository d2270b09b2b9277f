/*
 * Turns a stream of MIDI messages into loader blocks, one decoded byte at a time, and gathers the
 * packet payloads in the image. handleMessage decodes a message and passes the byte to take, which
 * checks it by its position in the block and hands a full block to finishBlock. A mismatch goes to
 * fail, which drops the block and starts skipping; from then on bytes only update the header match
 * until a whole header has gone by. handleMessage merely notes the arrival time, so the caller
 * must also call checkSilence to end a stalled block.
 */
#include "LoaderReceiver.h"

#include "io/HexText.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr juce::uint8 header[varo::loaderHeaderSize] = { 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                                         0x55, 0x55, 0x55, 0x1D, 0x03, 0x00, 0x49 };
constexpr int syncRunLength = 10; // the header opens with ten 55s

// Positions in the block, counted from its first 55. A packet's image bytes start right after the
// pad byte, at 17.
constexpr size_t commandByte = 14;
constexpr size_t argumentByte = 15;
constexpr size_t packetPadByte = 16;

juce::String hexByte (int value)
{
    return ordo::hexValue ((juce::uint32) value, 2);
}

juce::String hexOf (const juce::MidiMessage& message)
{
    return ordo::hexBytes (message.getRawData(), (size_t) message.getRawDataSize());
}

bool isKnownCommand (juce::uint8 command)
{
    using namespace varo::LoaderCommand;
    return command == connect || command == erase || command == packet || command == reset;
}

/** How many header bytes the stream ends with after this byte, given that it
    ended with `matched` of them before: the header's only prefixes that can
    end a stream in another place are runs of 55s.
*/
int advanceHeaderMatch (int matched, juce::uint8 byte)
{
    // The bound keeps header[matched] inside the array when the last byte completed the header.
    if (matched < varo::loaderHeaderSize && byte == header[matched])
        return matched + 1;

    if (byte != header[0])
        return 0;

    // An eleventh 55 still leaves ten at the end of the stream, so the match stays at 10; a 55
    // after the 1D can only be the first byte of a new header.
    return matched <= syncRunLength ? std::min (matched + 1, syncRunLength) : 1;
}
} // namespace

LoaderReceiver::Outcome LoaderReceiver::handleMessage (const juce::MidiMessage& message)
{
    // Ignored before the counting and the time stamp, so a running MIDI clock neither shifts the
    // message numbers nor keeps a stalled block alive.
    if (message.getRawDataSize() < 1 || message.getRawData()[0] >= 0xF8)
        return {};

    ++numMessages;
    lastArrival = message.getTimeStamp();

    const auto byte = varo::decodeLoaderByte (message);

    if (byte >= 0)
        return take ((juce::uint8) byte);

    // A header cannot continue across a foreign message.
    headerMatched = 0;

    if (skipping)
        return {};

    return fail (numMessages, "a Note On 9F h l carrying a block byte", hexOf (message));
}

LoaderReceiver::Outcome LoaderReceiver::checkSilence (double nowSeconds)
{
    const auto silence = nowSeconds - lastArrival;

    if (silence < silenceTimeoutSeconds)
        return {};

    if (skipping)
    {
        // Whatever comes next starts afresh.
        skipping = false;
        headerMatched = 0;
        return {};
    }

    // Silence between blocks is no error.
    if (block.empty())
        return {};

    // The message that did not come is the next one.
    auto outcome = fail (numMessages + 1, "the rest of the block", "nothing for " + juce::String (silence, 1) + " s");
    skipping = false;
    headerMatched = 0;
    return outcome;
}

LoaderReceiver::Outcome LoaderReceiver::take (juce::uint8 byte)
{
    // Followed outside skipping too, because the byte that breaks a block may belong to the next
    // header. With eleven 55s the last one fails where 1D is expected, yet the match stands at 10
    // and the following 1D 03 00 49 completes it.
    headerMatched = advanceHeaderMatch (headerMatched, byte);

    if (skipping)
    {
        if (headerMatched == varo::loaderHeaderSize)
        {
            skipping = false;
            // The header's bytes were skipped, not stored; putting them back makes the next byte
            // land at the command's position and keeps the checksum's range whole.
            block.assign (std::begin (header), std::end (header));
        }

        return {};
    }

    const auto position = block.size();

    if (position < (size_t) varo::loaderHeaderSize)
    {
        if (byte != header[position])
            return fail (numMessages, "header byte " + hexByte (header[position]), hexByte (byte));
    }
    else if (position == commandByte)
    {
        if (! isKnownCommand (byte))
            return fail (numMessages, "a command (7F connect, 00 erase, 01 packet, 02 reset)", hexByte (byte));

        // The length is known from here on. A value left from the block before does no harm during
        // the header, which is shorter than either kind of block.
        blockSize =
            byte == varo::LoaderCommand::packet ? (size_t) varo::packetBlockSize : (size_t) varo::shortBlockSize;
    }
    else if (position == blockSize - 1)
    {
        // The received checksum is not in block yet, so the sum covers exactly the bytes before
        // it.
        const auto checksum = varo::loaderChecksum (block.data(), block.size());

        if (byte != checksum)
            return fail (numMessages, "the checksum " + hexByte (checksum), hexByte (byte));
    }
    else if (block[commandByte] == varo::LoaderCommand::packet)
    {
        // Tested first, as -1 would otherwise show up as "packet -1" in the message below.
        if (position == argumentByte && expectedCounter < 0)
            return fail (numMessages, "a connect block before the first packet", "packet " + juce::String (byte));

        if (position == argumentByte && byte != expectedCounter)
            return fail (numMessages, "packet " + juce::String (expectedCounter), "packet " + juce::String (byte));

        if (position == packetPadByte && byte != 0x00)
            return fail (numMessages, "00", hexByte (byte));
    }

    block.push_back (byte);

    if (block.size() == blockSize)
        return finishBlock();

    return {};
}

LoaderReceiver::Outcome LoaderReceiver::fail (int messageNumber, const juce::String& expected, const juce::String& got)
{
    Outcome outcome;
    // The text must be built before the block is cleared: its size is the position of the byte
    // that failed.
    outcome.error = "message " + juce::String (messageNumber) + " (block byte " + juce::String (block.size()) +
                    "): expected " + expected + ", got " + got;
    block.clear();
    skipping = true;
    return outcome;
}

LoaderReceiver::Outcome LoaderReceiver::finishBlock()
{
    Block taken;
    taken.command = block[commandByte];

    switch (taken.command)
    {
        case varo::LoaderCommand::connect:
            taken.kind = BlockKind::connect;
            image.clear();
            expectedCounter = 0;
            break;

        case varo::LoaderCommand::erase:
            taken.kind = BlockKind::erase;
            taken.eraseCode = block[argumentByte];
            break;

        case varo::LoaderCommand::packet:
        {
            taken.kind = BlockKind::packet;
            taken.counter = block[argumentByte];

            // Packet 3 starts at 3 * 512 = 1536 and brings the image to 2048 bytes. The counter
            // moves on only here, so a dropped packet is expected again under the same number.
            const auto start = (size_t) taken.counter * (size_t) varo::packetPayloadSize;
            image.resize (start + (size_t) varo::packetPayloadSize);
            std::copy_n (block.begin() + packetPadByte + 1, varo::packetPayloadSize, image.begin() + (ptrdiff_t) start);
            ++expectedCounter;
            break;
        }

        // take has refused unknown commands, so only reset is left. It keeps the image, which the
        // caller can still read afterwards.
        default: taken.kind = BlockKind::reset; break;
    }

    block.clear();
    return { taken, {} };
}

juce::String LoaderReceiver::describe (const Block& block)
{
    switch (block.kind)
    {
        case BlockKind::connect: return "connect";
        case BlockKind::erase: return "erase code " + hexByte (block.eraseCode);
        case BlockKind::packet: return "packet " + juce::String (block.counter);
        case BlockKind::reset: return "reset";
    }

    return {};
}

juce::MidiMessage LoaderReceiver::makeAnswer (const Block& block)
{
    return juce::MidiMessage (0x9F, block.command, 0x00);
}

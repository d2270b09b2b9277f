#pragma once

#include "upgrader/LoaderProtocol.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

/*  The unit's loader, as far as it reads its MIDI input in upgrade mode: it
    takes the loader blocks apart, checks them and writes the firmware packets
    into its flash image.

    Every block byte arrives as one Note On 9F h l carrying its two nibbles.
    A block is the 14-byte header 55 (ten times) 1D 03 00 49, the command at
    byte 14, then:

        connect, erase, reset (7F, 00, 02)   byte 15 (the erase code for an
                                             erase, 00 otherwise), byte 16 the
                                             checksum of bytes 0-15: 17 bytes
        firmware packet (01)                 byte 15 the packet counter,
                                             byte 16 00, 512 image bytes, then
                                             the checksum of bytes 0-528:
                                             530 bytes

    The packet counter is 0 in the first packet after a connect block and
    grows by one with each packet; packet n goes to the image at 512 * n. A
    connect block starts a new image.

    Anything else breaks the protocol: a message that is no such Note On, a
    wrong header byte, an unknown command, a wrong checksum, a packet counter
    out of sequence, a packet before any connect block, or a pause of a second
    inside a block. The receiver reports the error once, drops the block (a
    dropped block is never answered) and skips what follows until the next
    header. Real-time messages (F8-FF) are ignored, as MIDI allows them
    anywhere.

    No I/O and no lock: fed by one thread at a time (the simulator feeds it
    from its upgrade port's thread, under its own lock; tests feed it message
    lists). Each call returns what the message completed.
*/
class LoaderReceiver
{
public:
    enum class BlockKind
    {
        connect,
        erase,
        packet,
        reset
    };

    /** A block that arrived whole and correct: the unit takes it and answers. */
    struct Block
    {
        BlockKind kind = BlockKind::connect;

        /** Byte 14; the answer carries it as its first data byte. */
        juce::uint8 command = varo::LoaderCommand::connect;

        /** Erase blocks: byte 15. -1 for the others. */
        int eraseCode = -1;

        /** Firmware packets: byte 15. -1 for the others. */
        int counter = -1;
    };

    /** What one message completed: a good block, a protocol error, or nothing
        yet (both empty). Never both.
    */
    struct Outcome
    {
        std::optional<Block> block;

        /** "message K (block byte B): expected WHAT, got WHAT"; K counts the
            received messages from 1, B the bytes of the block from 0.
        */
        juce::String error;
    };

    /** The next message received; its time stamp is its arrival time in
        seconds. Messages must come in arrival order.
    */
    Outcome handleMessage (const juce::MidiMessage& message);

    /** A sender never pauses this long inside a block. */
    static constexpr double silenceTimeoutSeconds = 1.0;

    /** Drops a block that has had no byte for silenceTimeoutSeconds before
        nowSeconds (same clock as the time stamps), reporting the error.
    */
    Outcome checkSilence (double nowSeconds);

    /** The flash image: every packet taken since the last connect block, 512
        bytes each, in counter order.
    */
    const std::vector<juce::uint8>& getImage() const noexcept { return image; }

    /** "connect", "erase code 70", "packet 3" or "reset". */
    static juce::String describe (const Block& block);

    /** The answer to a block: Note On 9F, the command, 00. */
    static juce::MidiMessage makeAnswer (const Block& block);

private:
    Outcome take (juce::uint8 byte);
    Outcome fail (int messageNumber, const juce::String& expected, const juce::String& got);
    Outcome finishBlock();
    void skipToNextHeader (int byte);

    std::vector<juce::uint8> block;
    std::vector<juce::uint8> image;
    size_t blockSize = 0;
    int headerMatched = 0;
    bool skipping = false;
    int expectedCounter = -1;
    int numMessages = 0;
    double lastArrival = 0.0;
};

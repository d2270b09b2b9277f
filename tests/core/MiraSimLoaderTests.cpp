/*
 * Turns whole loader blocks into the MIDI messages that carry them, one message per block byte,
 * and runs these through a LoaderReceiver. A shared helper gathers what comes back: the blocks
 * taken, their answers, the errors and the resulting image. Each test then compares these lists
 * with literal text and bytes. The tests build their streams with the upgrader's own block
 * functions and damage copies of them where a broken stream is needed. The silence test drives the
 * receiver directly, because it has to choose the time stamps.
 */
#include "tools/mira-sim/LoaderReceiver.h"
#include "upgrader/LoaderProtocol.h"

#include <gtest/gtest.h>

#include <vector>

/*  The simulated unit's loader, fed the messages of loader blocks as the
    upgrader builds them: the blocks it takes, the image it writes, and how it
    reports a stream that breaks the protocol.
*/
namespace
{
using Messages = std::vector<juce::MidiMessage>;
using Bytes = std::vector<juce::uint8>;

void append (Messages& messages, const varo::LoaderBlock& block)
{
    for (const auto byte : block)
        messages.push_back (varo::encodeLoaderByte (byte));
}

// The blocks follow each other without a gap, so a message's position in the stream is the sum of
// the block lengths before it. The message numbers in the expected errors rest on that.
Messages wire (std::initializer_list<varo::LoaderBlock> blocks)
{
    Messages messages;

    for (const auto& block : blocks)
        append (messages, block);

    return messages;
}

// The cast keeps the low eight bits, so the values wrap: seed 3 gives 3, 10, 17 and so on. Images
// with seeds 1 and 2 differ at every index, so neither can pass for the other.
Bytes makeImage (size_t size, int seed)
{
    Bytes image (size);

    for (size_t i = 0; i < size; ++i)
        image[i] = (juce::uint8) (i * 7 + (size_t) seed);

    return image;
}

varo::LoaderBlock packet (int counter, const Bytes& image)
{
    return varo::makeFirmwarePacket (counter, image.data(), image.size());
}

struct Received
{
    juce::StringArray blocks; // as LoaderReceiver::describe() has them
    std::vector<juce::MidiMessage> answers;
    juce::StringArray errors;
    Bytes image;
};

// Uses a fresh receiver per call, so no state passes from one stream to the next. Block and error
// are looked at separately for each message, and the image is read after the last one.
Received receive (const Messages& messages)
{
    Received received;
    LoaderReceiver receiver;

    for (const auto& message : messages)
    {
        const auto outcome = receiver.handleMessage (message);

        if (outcome.block.has_value())
        {
            received.blocks.add (LoaderReceiver::describe (*outcome.block));
            received.answers.push_back (LoaderReceiver::makeAnswer (*outcome.block));
        }

        if (outcome.error.isNotEmpty())
            received.errors.add (outcome.error);
    }

    received.image = receiver.getImage();
    return received;
}

// Joining the list lets one comparison check count, order and text together; an empty list becomes
// "".
std::string lines (const juce::StringArray& texts)
{
    return texts.joinIntoString ("\n").toStdString();
}
} // namespace

TEST (SimulatedLoader, TakesAWholeUpgradeAndAnswersEachBlockWithItsCommand)
{
    // 1100 bytes need three packets of 512: two full ones and 76 bytes in the third, which leaves
    // 436 bytes of fill.
    const auto image = makeImage (1100, 3);
    const auto received = receive (wire ({ varo::makeConnectBlock(), varo::makeEraseBlock (94), packet (0, image),
                                           packet (1, image), packet (2, image), varo::makeResetBlock() }));

    EXPECT_EQ (lines (received.errors), "");
    EXPECT_EQ (lines (received.blocks), "connect\nerase code 71\npacket 0\npacket 1\npacket 2\nreset");

    const juce::uint8 commands[] = { 0x7F, 0x00, 0x01, 0x01, 0x01, 0x02 };
    // Must stop the test on a mismatch, since the loop below indexes commands by answer.
    ASSERT_EQ (received.answers.size(), std::size (commands));

    for (size_t i = 0; i < received.answers.size(); ++i)
    {
        const auto& answer = received.answers[i];
        ASSERT_EQ (answer.getRawDataSize(), 3);
        EXPECT_EQ (answer.getRawData()[1], commands[i]) << "answer " << i;
    }

    // Three whole packets: the image, then the 0xFF the upgrader fills the
    // last packet with.
    auto expected = image;
    expected.resize (3 * 512, 0xFF);
    EXPECT_EQ (received.image, expected);
}

TEST (SimulatedLoader, AConnectBlockStartsANewImage)
{
    // The first image fills two packets and the second one, so a leftover from the first would
    // show as extra bytes. Packet 0 is also accepted again after the second connect block.
    const auto first = makeImage (1024, 1);
    const auto second = makeImage (512, 2);
    const auto received = receive (wire ({ varo::makeConnectBlock(), packet (0, first), packet (1, first),
                                           varo::makeConnectBlock(), packet (0, second) }));

    EXPECT_EQ (lines (received.errors), "");
    EXPECT_EQ (received.image, second);
}

TEST (SimulatedLoader, DropsABrokenBlockSaysWhereAndTakesTheNextWholeOne)
{
    const auto connect = varo::makeConnectBlock();
    const auto erase = varo::makeEraseBlock (79);
    const auto reset = varo::makeResetBlock();

    auto badChecksum = erase;
    badChecksum[16] += 1;

    auto badHeader = erase;
    badHeader[11] = 0x04;

    // Keeps the 14 header bytes and puts 03 where the command stands, at byte 14. The checksum is
    // computed anew, so the command is the one thing wrong with the block.
    auto unknownCommand = varo::LoaderBlock (erase.begin(), erase.begin() + 14);
    unknownCommand.push_back (0x03);
    unknownCommand.push_back (0x00);
    unknownCommand.push_back (varo::loaderChecksum (unknownCommand.data(), unknownCommand.size()));

    const Bytes zeros (512, 0x00);
    auto corruptPacket = packet (0, zeros); // checksum BC over the header and zeros
    // The data starts at byte 17. Raising one zero to 1 raises the expected checksum from BC to
    // BD, while the block still carries BC.
    corruptPacket[17 + 100] = 0x01;

    // The error comes at the eleventh 55, yet the erase block is still taken: the last ten 55s
    // serve as the start of its header.
    auto extraSyncByte = erase;
    extraSyncByte.insert (extraSyncByte.begin(), 0x55);

    // The stray message comes after 17 connect messages and 5 of the erase block, so it is number
    // 23. The remaining erase bytes must bring no second error, and the reset block must still be
    // taken.
    auto stray = wire ({ connect });
    append (stray, varo::LoaderBlock (erase.begin(), erase.begin() + 5));
    stray.push_back (juce::MidiMessage (0xB0, 0x07, 0x64));
    append (stray, varo::LoaderBlock (erase.begin() + 5, erase.end()));
    append (stray, reset);

    struct Case
    {
        const char* what;
        Messages messages;
        const char* error;
        const char* blocksTaken;
    };

    // Messages count from 1 over the whole stream, block bytes from 0 within the block. The
    // connect block has 17 bytes, so byte 16 of the next block is message 17 + 16 + 1 = 34.
    const Case cases[] = {
        { "bad checksum", wire ({ connect, badChecksum, reset }),
          "message 34 (block byte 16): expected the checksum 2B, got 2C", "connect\nreset" },
        { "bad checksum of a packet", wire ({ connect, corruptPacket, reset }),
          "message 547 (block byte 529): expected the checksum BD, got BC", "connect\nreset" },
        { "counter out of sequence", wire ({ connect, packet (1, zeros), reset }),
          "message 33 (block byte 15): expected packet 0, got packet 1", "connect\nreset" },
        { "packet before any connect block", wire ({ packet (0, zeros), reset }),
          "message 16 (block byte 15): expected a connect block before the first packet, got packet 0", "reset" },
        { "wrong header byte", wire ({ connect, badHeader, reset }),
          "message 29 (block byte 11): expected header byte 03, got 04", "connect\nreset" },
        { "eleven 55s before the rest of the header", wire ({ connect, extraSyncByte, reset }),
          "message 28 (block byte 10): expected header byte 1D, got 55", "connect\nerase code 70\nreset" },
        { "stray message inside a block", stray,
          "message 23 (block byte 5): expected a Note On 9F h l carrying a block byte, got B0 07 64",
          "connect\nreset" },
        { "unknown command", wire ({ connect, unknownCommand, reset }),
          "message 32 (block byte 14): expected a command (7F connect, 00 erase, 01 packet, 02 reset), got 03",
          "connect\nreset" },
    };

    for (const auto& broken : cases)
    {
        SCOPED_TRACE (broken.what);
        const auto received = receive (broken.messages);

        EXPECT_EQ (lines (received.errors), broken.error);
        EXPECT_EQ (lines (received.blocks), broken.blocksTaken);
        // No case delivers a packet that is accepted, so nothing may have been written.
        EXPECT_TRUE (received.image.empty());
    }
}

TEST (SimulatedLoader, DropsABlockThatStopsHalfway)
{
    const auto connect = varo::makeConnectBlock();
    LoaderReceiver receiver;

    for (size_t i = 0; i < 5; ++i)
        EXPECT_FALSE (receiver.handleMessage (varo::encodeLoaderByte (connect[i]).withTimeStamp (10.0)).block);

    // The last byte came at 10.0: 0.9 s of silence is still allowed, exactly 1.0 s is not.
    EXPECT_EQ (receiver.checkSilence (10.9).error, "");
    EXPECT_EQ (receiver.checkSilence (11.0).error,
               "message 6 (block byte 5): expected the rest of the block, got nothing for 1.0 s");

    // A whole block afterwards is taken: nothing is skipped.
    LoaderReceiver::Outcome last;
    // The block is complete with its last byte, so the outcome of the final message is the one
    // that carries it.
    for (const auto byte : connect)
        last = receiver.handleMessage (varo::encodeLoaderByte (byte).withTimeStamp (12.0));

    ASSERT_TRUE (last.block.has_value());
    EXPECT_EQ (LoaderReceiver::describe (*last.block), "connect");
    EXPECT_EQ (last.error, "");
}

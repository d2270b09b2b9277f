/*
 * Checks the firmware upgrade's rules without a device: how blocks are built and put on the wire,
 * how an image becomes a list of steps, which files are read, and how the handler treats missing
 * ports and incoming answers. Blocks are compared byte by byte with literals, so a changed header,
 * counter or checksum shows at once. The handler tests need an owner to report to, and a recording
 * one stands in.
 */
#include "upgrader/MidiInputHandler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using Bytes = std::vector<juce::uint8>;

namespace
{
Bytes bytesOf (const juce::MidiMessage& message)
{
    return Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
}

// Byte i holds the low eight bits of i * 7 + 3, so neighbours differ and a shift by one shows:
// byte 36 is 255, byte 37 wraps to 6.
juce::MemoryBlock imageOf (size_t size)
{
    juce::MemoryBlock image (size);
    for (size_t i = 0; i < size; ++i)
        static_cast<juce::uint8*> (image.getData())[i] = (juce::uint8) (i * 7 + 3);
    return image;
}

/** Records what a run reports. */
struct RecordingOwner : varo::UpgradeHandlerOwner
{
    explicit RecordingOwner (int id)
        : product (id)
    {
    }
    void setStatusText (const juce::String& text) override { statuses.add (text); }
    // Sending fills the last fifth of the bar: 1 of 4 gives 0.85. The product with 0.2 comes
    // first, so the division is not an integer one.
    void setUpgradeProgress (int done, int total) override { progress = 0.8 + 0.2 * done / total; }
    varo::ProductId getCurrentProduct() const override { return product; }

    varo::ProductId product;
    juce::StringArray statuses;
    double progress = 0.0;
};
} // namespace

TEST (LoaderProtocol, TheConnectBlockOnTheWire)
{
    std::vector<Bytes> wire;
    for (const auto byte : varo::makeConnectBlock())
        wire.push_back (bytesOf (varo::encodeLoaderByte (byte)));

    // A MIDI data byte holds seven bits, so each loader byte travels as two nibbles, high one
    // first, behind status 0x9F: 0x49 becomes 04 09.
    std::vector<Bytes> expected (10, Bytes { 0x9F, 0x05, 0x05 }); // ten 0x55
    expected.push_back ({ 0x9F, 0x01, 0x0D });                    // 0x1D
    expected.push_back ({ 0x9F, 0x00, 0x03 });                    // 0x03
    expected.push_back ({ 0x9F, 0x00, 0x00 });                    // 0x00
    expected.push_back ({ 0x9F, 0x04, 0x09 });                    // 0x49
    expected.push_back ({ 0x9F, 0x07, 0x0F });                    // command 0x7F, connect
    expected.push_back ({ 0x9F, 0x00, 0x00 });                    // 0x00
    // The checksum is the low byte of the sum of all bytes before it: 850 for the ten 0x55, then
    // 29, 3, 0, 73, 127 and 0 make 1082, which is 0x43A.
    expected.push_back ({ 0x9F, 0x03, 0x0A });                    // checksum 0x3A

    EXPECT_EQ (wire, expected);
}

TEST (LoaderProtocol, FixedBlocksAndEraseCodes)
{
    // These 14 bytes open every block and add up to 955, low byte 0xBB. The reset tail 02 00
    // therefore ends in 0xBD, and the erase tail 00 70 in 0x2B.
    const Bytes header { 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x1D, 0x03, 0x00, 0x49 };
    const auto withTail = [&header] (Bytes tail)
    {
        auto block = header;
        block.insert (block.end(), tail.begin(), tail.end());
        return block;
    };

    EXPECT_EQ (varo::makeResetBlock(), withTail ({ 0x02, 0x00, 0xBD }));
    EXPECT_EQ (varo::makeEraseBlock (79), withTail ({ 0x00, 0x70, 0x2B }));
    EXPECT_EQ (varo::makeEraseBlock (94), withTail ({ 0x00, 0x71, 0x2C }));

    // Ids outside the group that erases with 0x71, negative and very large ones included, fall
    // back to 0x70 instead of failing.
    const std::pair<int, int> codes[] = { { 94, 0x71 }, { 130, 0x71 }, { 182, 0x71 }, { 183, 0x71 }, { 79, 0x70 },
                                          { 0, 0x70 },  { 199, 0x70 }, { 200, 0x70 }, { -1, 0x70 },  { 2000, 0x70 } };

    for (const auto& [id, code] : codes)
        EXPECT_EQ (varo::eraseCodeByProduct (id), code) << id;
}

TEST (LoaderProtocol, PacketsCarryTheImageInOrder)
{
    // 1000 bytes fill one packet of 512 and leave 488 for the second, which then has 24 bytes to
    // pad.
    const auto image = imageOf (1000);
    const auto* bytes = static_cast<const juce::uint8*> (image.getData());

    const auto first = varo::makeFirmwarePacket (0, bytes, image.getSize());
    const auto second = varo::makeFirmwarePacket (1, bytes, image.getSize());

    // 14 header bytes, command, counter, a zero, 512 data bytes and the checksum make 530. The
    // test stops here on another size, as the indexes below would run past the end.
    ASSERT_EQ (first.size(), 530u);
    EXPECT_EQ (first[14], 0x01); // command: packet
    EXPECT_EQ (first[15], 0x00); // counter
    EXPECT_EQ (second[15], 0x01);
    EXPECT_EQ (first[16], 0x00);
    EXPECT_EQ (Bytes (first.begin() + 17, first.begin() + 529), Bytes (bytes, bytes + 512));
    EXPECT_EQ (Bytes (second.begin() + 17, second.begin() + 17 + 488), Bytes (bytes + 512, bytes + 1000));

    // Past the image's end the packet holds erased flash, not what follows in memory.
    EXPECT_EQ (Bytes (second.begin() + 17 + 488, second.begin() + 529), Bytes (24, 0xFF));

    // The sum starts at the header, not at the data, and leaves out the checksum byte itself.
    unsigned int sum = 0;
    for (size_t i = 0; i < 529; ++i)
        sum += second[i];
    EXPECT_EQ (second[529], sum & 0xFF);
}

TEST (LoaderProtocol, UpgradeModeRequests)
{
    using Messages = std::vector<Bytes>;
    const auto requests = [] (int id)
    {
        Messages bytes;
        for (const auto& message : varo::makeUpgradeModeRequests (id))
            bytes.push_back (bytesOf (message));
        return bytes;
    };

    const Bytes miraProX { 0xF0, 0x1D, 0x03, 0x00, 0x5E, 0x00, 0x7F, 0x7F, 0xF7 };
    EXPECT_EQ (requests (94), (Messages { miraProX, miraProX }));

    // Product 102 (0x66) is asked in two forms, taken in turn and sent twice; product 94 above
    // gets one form twice.
    const Bytes tondaLong { 0xF0, 0x1D, 0x03, 0x00, 0x66, 0x00, 0x7F, 0x7F, 0xF7 };
    const Bytes tondaShort { 0xF0, 0x1D, 0x03, 0x00, 0x66, 0x55, 0x7F, 0xF7 };
    EXPECT_EQ (requests (102), (Messages { tondaLong, tondaShort, tondaLong, tondaShort }));

    // Families share a model code; 176 needs two bytes.
    const std::pair<int, int> families[] = { { 126, 110 }, { 114, 110 }, { 177, 176 }, { 89, 79 }, { 133, 133 } };
    for (const auto& [id, family] : families)
        EXPECT_EQ (varo::upgradeFamilyOf (id), family) << id;

    // Product 177 asks with its family's number, 176, split into seven-bit halves: 1 * 128 + 48
    // gives 01 30.
    EXPECT_EQ (bytesOf (varo::makeUpgradeModeRequest (177, 9)),
               (Bytes { 0xF0, 0x1D, 0x03, 0x01, 0x30, 0x00, 0x7F, 0x7F, 0xF7 }));

    // The name may stand anywhere in the port's name, but its case must match.
    EXPECT_TRUE (varo::isUpgradeModePort ("Varo firmware upgrade"));
    EXPECT_TRUE (varo::isUpgradeModePort ("USB Varo firmware upgrade 2"));
    EXPECT_FALSE (varo::isUpgradeModePort ("varo firmware upgrade"));
}

TEST (LoaderProtocol, ImageSizeLimits)
{
    struct Row
    {
        size_t size;
        bool accepted;
        int packets;
    };

    // The lower limit is inclusive, the upper one exclusive: 63488 is 124 * 512 and is refused,
    // while 63487 still needs 124 packets, the last one byte short.
    const Row rows[] = { { 0, false, 0 },  { 511, false, 0 },    { 512, true, 1 },
                         { 513, true, 2 }, { 63487, true, 124 }, { 63488, false, 0 } };

    for (const auto& row : rows)
    {
        std::vector<varo::LoaderStep> steps;
        const auto result = varo::planUpgradeRun (79, imageOf (row.size), steps);

        EXPECT_EQ (result.wasOk(), row.accepted) << row.size;

        // A refused image leaves no steps, so front() and back() below must not be reached.
        if (! row.accepted)
        {
            EXPECT_EQ (result.getErrorMessage(), "Wrong file or cannot find this file!");
            EXPECT_TRUE (steps.empty());
            continue;
        }

        // Connect, erase and reset frame the packets, so 513 bytes give 2 + 3 steps.
        ASSERT_EQ (steps.size(), (size_t) row.packets + 3) << row.size;
        EXPECT_EQ (steps.front().command, varo::LoaderCommand::connect);
        EXPECT_EQ (steps[1].command, varo::LoaderCommand::erase);
        EXPECT_EQ (steps.back().command, varo::LoaderCommand::reset);
        // The last packet sits just before the reset. Counters start at 0, so the largest image
        // ends at 123.
        EXPECT_EQ (steps[steps.size() - 2].block[15], row.packets - 1) << row.size;
    }
}

TEST (LoaderProtocol, LargeFilesAreNotRead)
{
    const juce::TemporaryFile file (".bin");

    for (const auto& [size, kept] : { std::pair<int, bool> { 63487, true }, std::pair<int, bool> { 63488, false } })
    {
        file.getFile().replaceWithData (imageOf ((size_t) size).getData(), (size_t) size);
        EXPECT_EQ (varo::readFirmwareImage (file.getFile()).getSize(), kept ? (size_t) size : 0u) << size;
    }

    EXPECT_EQ (varo::readFirmwareImage (juce::File ("/no/such/firmware.bin")).getSize(), 0u);

    // Special files are not read: /dev/zero would fill the memory, and a
    // pipe would wait for a writer for ever.
    EXPECT_EQ (varo::readFirmwareImage (juce::File ("/dev/zero")).getSize(), 0u);
    const juce::TemporaryFile pipe (".bin");
    // Without a real pipe the read would find no file and also give 0 bytes, so the test stops if
    // the pipe cannot be made.
    ASSERT_EQ (::mkfifo (pipe.getFile().getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (varo::readFirmwareImage (pipe.getFile()).getSize(), 0u);
}

TEST (LoaderProtocol, TheRunChecksItsPortsAndImageFirst)
{
    RecordingOwner owner (79);
    varo::MidiInputHandler handler (owner);

    EXPECT_EQ (handler.runUpgrade().getErrorMessage(), "No MIDI input device is open");

    handler.openPorts ("No Such Port");
    EXPECT_FALSE (handler.portsOpen());
    EXPECT_EQ (handler.runUpgrade().getErrorMessage(), "No MIDI input device is open");
    // The run fails before it reports anything to its owner.
    EXPECT_TRUE (owner.statuses.isEmpty());
}

TEST (LoaderProtocol, AnswersAreReadFromTheFirstDataByte)
{
    RecordingOwner owner (79);
    varo::MidiInputHandler handler (owner);

    struct Probe : ordo::MidiInputPort
    {
        juce::String getName() const override { return "probe"; }
        void start() override {}
        void stop() override {}
    } source;

    using varo::LoaderCommand::connect, varo::LoaderCommand::erase, varo::LoaderCommand::packet,
        varo::LoaderCommand::reset;

    struct Row
    {
        juce::MidiMessage message;
        // 0xFF equals none of the four commands, so such a row expects every one to stay
        // unanswered.
        juce::uint8 answers; // 0xFF: none
    };

    // The first data byte answers, whatever the status: a controller 127 or a
    // note 127 both answer the connect block. Bytes above 2 other than 127,
    // and one-byte messages, answer nothing.
    const Row rows[] = {
        { juce::MidiMessage::controllerEvent (1, 127, 0), connect },
        { juce::MidiMessage (0x9F, 0x7F, 0x00), connect },
        { juce::MidiMessage (0x9F, 0x00, 0x00), erase },
        { juce::MidiMessage (0x80, 0x01, 0x40), packet },
        { juce::MidiMessage (0xB5, 0x02, 0x00), reset },
        { juce::MidiMessage (0x9F, 0x03, 0x00), 0xFF },
        { juce::MidiMessage (0x9F, 0x7E, 0x00), 0xFF },
        { juce::MidiMessage (0xF8), 0xFF },
        { juce::MidiMessage (0xFE), 0xFF },
    };

    for (const auto& row : rows)
    {
        // Acknowledgements last until cleared; without this, one row's answer would still count in
        // the next.
        handler.clearAcknowledgements();
        handler.handleIncomingMidiMessage (source, row.message);

        for (const auto command : { connect, erase, packet, reset })
            EXPECT_EQ (handler.isAcknowledged (command), command == row.answers)
                << juce::String::toHexString (row.message.getRawData(), row.message.getRawDataSize());
    }
}

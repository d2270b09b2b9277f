/*
 * Builds the messages of a firmware upgrade from plain values, keeping no state between calls. The
 * loader blocks are assembled as raw bytes, each closed by a checksum over all that precedes it,
 * and encodeLoaderByte() then turns one byte at a time into a MIDI message. The requests for
 * upgrade mode are ordinary SysEx messages instead, and carry a family code rather than the
 * product's own id.
 */
#include "LoaderProtocol.h"

#include "platform/CombinedMidiPortSystem.h"

namespace varo
{
namespace
{
constexpr juce::uint8 header[loaderHeaderSize] = { 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                                   0x55, 0x55, 0x55, 0x1D, 0x03, 0x00, 0x49 };

LoaderBlock makeShortBlock (juce::uint8 command, juce::uint8 argument)
{
    // 14 header bytes, command, argument and checksum make 17. The checksum is pushed last because
    // it sums whatever the block holds at that moment, header included.
    LoaderBlock block (std::begin (header), std::end (header));
    block.push_back (command);
    block.push_back (argument);
    block.push_back (loaderChecksum (block.data(), block.size()));
    return block;
}
} // namespace

juce::uint8 loaderChecksum (const juce::uint8* bytes, size_t count) noexcept
{
    unsigned int sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return (juce::uint8) (sum & 0xFF);
}

LoaderBlock makeConnectBlock()
{
    return makeShortBlock (LoaderCommand::connect, 0x00);
}

LoaderBlock makeEraseBlock (int productId)
{
    return makeShortBlock (LoaderCommand::erase, eraseCodeByProduct (productId));
}

LoaderBlock makeResetBlock()
{
    return makeShortBlock (LoaderCommand::reset, 0x00);
}

LoaderBlock makeFirmwarePacket (int counter, const juce::uint8* image, size_t imageSize)
{
    LoaderBlock block (std::begin (header), std::end (header));
    block.push_back (LoaderCommand::packet);
    // The number travels in one byte. The largest accepted image, 63,487 bytes, takes 124 packets,
    // so the counter ends at 123 and the cast loses nothing.
    block.push_back ((juce::uint8) counter);
    block.push_back (0x00);

    const auto start = (size_t) counter * (size_t) packetPayloadSize;

    for (size_t i = 0; i < (size_t) packetPayloadSize; ++i)
        block.push_back (start + i < imageSize ? image[start + i] : imageFillByte);

    block.push_back (loaderChecksum (block.data(), block.size()));
    return block;
}

int packetCountFor (size_t imageSize) noexcept
{
    // Rounds up: 512 bytes take one packet, 513 take two, and 0 takes none.
    return (int) ((imageSize + (size_t) packetPayloadSize - 1) / (size_t) packetPayloadSize);
}

juce::MidiMessage encodeLoaderByte (juce::uint8 byte)
{
    // A MIDI data byte has only seven bits, so a full byte must be split: 0x1D goes out as 0x9F,
    // 0x01, 0x0D.
    return juce::MidiMessage (0x9F, (byte >> 4) & 0x0F, byte & 0x0F);
}

int decodeLoaderByte (const juce::MidiMessage& message) noexcept
{
    const auto* data = message.getRawData();

    // The size is tested first, so that a shorter message is never read past its end.
    if (message.getRawDataSize() != 3 || data[0] != 0x9F || data[1] > 0x0F || data[2] > 0x0F)
        return -1;

    return (data[1] << 4) | data[2];
}

juce::uint8 eraseCodeByProduct (int productId) noexcept
{
    switch (productId)
    {
        case 94:
        case 130:
        case 182:
        case 183: return 0x71;
        default: return 0x70;
    }
}

int upgradeFamilyOf (int productId) noexcept
{
    switch (productId)
    {
        case 110:
        case 111:
        case 112:
        case 113:
        case 114:
        case 126: return 110;
        case 176:
        case 177: return 176;
        case 79:
        case 89: return 79;
        default: return productId;
    }
}

juce::MidiMessage makeUpgradeModeRequest (int productId, int length)
{
    const auto family = upgradeFamilyOf (productId);
    // SysEx data bytes must stay below 0x80, hence two groups of seven bits: family 176 gives high
    // 0x01 and low 0x30.
    const auto high = (juce::uint8) ((family >> 7) & 0x7F);
    const auto low = (juce::uint8) (family & 0x7F);

    if (length == 8)
    {
        const juce::uint8 bytes[] = { 0xF0, 0x1D, 0x03, high, low, 0x55, 0x7F, 0xF7 };
        return juce::MidiMessage (bytes, (int) sizeof (bytes));
    }

    const juce::uint8 bytes[] = { 0xF0, 0x1D, 0x03, high, low, 0x00, 0x7F, 0x7F, 0xF7 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes));
}

std::vector<juce::MidiMessage> makeUpgradeModeRequests (int productId)
{
    std::vector<juce::MidiMessage> messages;

    for (int repetition = 0; repetition < 2; ++repetition)
    {
        messages.push_back (makeUpgradeModeRequest (productId, 9));

        if (productId >= 101 && productId <= 104)
            messages.push_back (makeUpgradeModeRequest (productId, 8));
    }

    return messages;
}

bool isUpgradeModePort (const juce::String& portName)
{
    return ordo::portNameWithoutNumber (portName).contains ("Varo firmware upgrade");
}
} // namespace varo

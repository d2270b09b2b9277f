#pragma once

#include "ProductId.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/*  What travels over MIDI when a device's firmware is upgraded: the request
    that asks a running device to restart in its upgrade mode, and the blocks
    of the loader protocol that the device's loader takes in that mode.

    A loader block is a run of bytes; each byte goes out as one Note On on
    channel 16 carrying its two nibbles (0x9F, high, low). Every block starts
    with the same 14-byte header; byte 14 is the command. The loader answers a
    whole block with one message whose first data byte is the command.

    Pure functions; any thread.
*/
namespace varo
{
using LoaderBlock = std::vector<juce::uint8>;

namespace LoaderCommand
{
constexpr juce::uint8 connect = 0x7F;
constexpr juce::uint8 erase = 0x00;
constexpr juce::uint8 packet = 0x01;
constexpr juce::uint8 reset = 0x02;
} // namespace LoaderCommand

constexpr int loaderHeaderSize = 14;
constexpr int shortBlockSize = 17;
constexpr int packetBlockSize = 530;
constexpr int packetPayloadSize = 512;

/** Images are accepted when minimumImageSize <= size < imageSizeLimit. */
constexpr int minimumImageSize = 512;
constexpr int imageSizeLimit = 63488;

/** The erased-flash value that fills the tail of a short last packet. */
constexpr juce::uint8 imageFillByte = 0xFF;

/** The low 8 bits of the sum of the bytes. */
juce::uint8 loaderChecksum (const juce::uint8* bytes, size_t count) noexcept;

LoaderBlock makeConnectBlock();
LoaderBlock makeEraseBlock (int productId);
LoaderBlock makeResetBlock();

/** Packet `counter`, carrying image bytes 512 * counter onwards; past the
    image's end the packet is filled with 0xFF.
*/
LoaderBlock makeFirmwarePacket (int counter, const juce::uint8* image, size_t imageSize);

/** How many packets an image of this size takes. */
int packetCountFor (size_t imageSize) noexcept;

/** The Note On that carries one block byte: 0x9F, high nibble, low nibble. */
juce::MidiMessage encodeLoaderByte (juce::uint8 byte);

/** The byte an encoded Note On carries, or -1 when the message is not one. */
int decodeLoaderByte (const juce::MidiMessage& message) noexcept;

/** 0x71 for the MiraPro X (94), the MiraPro XS (130), 182 and 183; 0x70 for
    every other id, including ids outside the table (0-199).
*/
juce::uint8 eraseCodeByProduct (int productId) noexcept;

/** The model code of the upgrade-mode request: families share one. */
int upgradeFamilyOf (int productId) noexcept;

/** The upgrade-mode request: the long form (length 9) or the short form
    (length 8), which only the Tonda 3-6 (101-104) also get.
*/
juce::MidiMessage makeUpgradeModeRequest (int productId, int length);

/** Everything the Erase step sends, in order: twice the long form, each
    followed by the short form for products 101-104.
*/
std::vector<juce::MidiMessage> makeUpgradeModeRequests (int productId);

/** A port of a device in upgrade mode: the name contains "Varo firmware
    upgrade" (read without the " (N)" of a second device listed by that name).
*/
bool isUpgradeModePort (const juce::String& portName);

/** The texts of a run's outcome. */
namespace UpgradeText
{
inline constexpr const char* noInput = "No MIDI input device is open";
inline constexpr const char* noOutput = "No MIDI output device is open";
inline constexpr const char* wrongFile = "Wrong file or cannot find this file!";
inline constexpr const char* noConnect = "Could not connect to hardware";
inline constexpr const char* noErase = "Could not erase existing firmware";
inline constexpr const char* noPacket = "Could not write new firmware";
inline constexpr const char* noReset = "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, "
                                       "then turn back on for changes to take effect";

/** A run stopped from outside (Ctrl-C in the command-line tool, the
    upgrader window closing): the beginning of both texts below.
*/
inline constexpr const char* stopped = "The upgrade was stopped before it was finished";

/** Stopped, and the device answered the reset that followed. */
inline constexpr const char* stoppedAndReset =
    "The upgrade was stopped before it was finished; the device answered the reset and is back in its running mode";

/** Stopped, and the reset that followed was not answered. */
inline constexpr const char* stoppedInLoader = "The upgrade was stopped before it was finished; the device did not "
                                               "answer the reset and is still in firmware upgrade mode";
} // namespace UpgradeText
} // namespace varo

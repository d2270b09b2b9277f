#include "model/ControlLookup.h"
#include "model/MappingDocument.h"

#include <gtest/gtest.h>

#include <initializer_list>

/*  Finding the control behind a message from the unit: the message as its
    bytes arrive, decoded, then looked up in a mapping.
*/
namespace
{
juce::MidiMessage messageOf (std::initializer_list<int> bytes)
{
    juce::HeapBlock<juce::uint8> raw (bytes.size());
    int i = 0;
    for (const auto byte : bytes)
        raw[i++] = (juce::uint8) byte;

    return juce::MidiMessage (raw.get(), (int) bytes.size());
}

void setControl (juce::ValueTree& map, int id, const char* type, int channel, int number)
{
    auto control = findControl (map, id);
    control.setProperty (MappingIds::type, type, nullptr);
    control.setProperty (MappingIds::chan, channel, nullptr);
    control.setProperty (MappingIds::value, number, nullptr);
}
} // namespace

// Found by argument-dependent lookup, so that a failure names the message.
static void PrintTo (const ControlMessage& message, std::ostream* stream)
{
    *stream << describeControlMessage (message) << " (type " << message.typeCode << ")";
}

TEST (ControlLookup, DecodesWhatAControlCanSendAndNothingElse)
{
    struct Case
    {
        std::initializer_list<int> bytes;
        std::optional<ControlMessage> expected;
    };

    const Case cases[] = {
        { { 0x90, 60, 127 }, ControlMessage { 9, 1, 60 } },
        { { 0x9F, 60, 0 }, ControlMessage { 9, 16, 60 } }, // a release as Note On of velocity 0
        { { 0x85, 61, 64 }, ControlMessage { 9, 6, 61 } }, // Note Off
        { { 0xB0, 7, 100 }, ControlMessage { 11, 1, 7 } },
        { { 0xBF, 16, 0 }, ControlMessage { 11, 16, 16 } },
        { { 0xC1, 5 }, ControlMessage { 12, 2, 5 } },
        { { 0xE2, 5, 64 }, ControlMessage { 14, 3, 0 } }, // the bend's position is no number
        { { 0xA0, 60, 64 }, std::nullopt },               // aftertouch
        { { 0xD0, 64 }, std::nullopt },                   // channel pressure
        { { 0xF0, 0x1D, 0x03, 0xF7 }, std::nullopt },
        { { 0xF8 }, std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto message = messageOf (c.bytes);
        SCOPED_TRACE (juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toStdString());
        EXPECT_EQ (decodeControlMessage (message), c.expected);
    }
}

TEST (ControlLookup, FindsTheControlsOfTheFactoryMappingByTheirBytes)
{
    // Control ids and messages as `ordo show --mode mackie` lists them.
    struct Case
    {
        std::initializer_list<int> bytes;
        std::vector<int> ids;
    };

    const auto map = createMapping (modeMackie);

    const Case cases[] = {
        { { 0x90, 60, 127 }, { 59 } },   { { 0x90, 60, 0 }, { 59 } },
        { { 0x80, 61, 64 }, { 60 } },    { { 0xB0, 16, 1 }, { 91 } },
        { { 0xB0, 60, 65 }, { 99 } },    { { 0xE0, 0, 64 }, { 100 } },
        { { 0xE7, 127, 127 }, { 107 } }, { { 0xE8, 0, 0 }, { 108 } },
        { { 0x91, 60, 127 }, {} }, // the right note on another channel
        { { 0xB0, 61, 1 }, {} },
    };

    for (const auto& c : cases)
    {
        const auto message = decodeControlMessage (messageOf (c.bytes));
        ASSERT_TRUE (message.has_value());
        EXPECT_EQ (findControlsSending (map, *message), c.ids) << describeControlMessage (*message);
    }
}

TEST (ControlLookup, ReadsEachControlsMessageAsTheUnitSendsIt)
{
    auto map = createMapping (modeUserDefined);
    setControl (map, 30, "cc", 16, 99);
    setControl (map, 31, "cc", 16, 99);
    setControl (map, 32, "program", 16, 99);
    setControl (map, 33, "", 16, 99); // written by older versions; reads as a note
    setControl (map, 100, "pitch", 10, 5);

    EXPECT_EQ (messageOfControl (map, 32), (ControlMessage { 12, 16, 99 }));
    EXPECT_EQ (messageOfControl (map, 33), (ControlMessage { 9, 16, 99 }));
    EXPECT_EQ (messageOfControl (map, 100), (ControlMessage { 14, 10, 0 }));
    EXPECT_EQ (messageOfControl (map, 0), std::nullopt);
    EXPECT_EQ (messageOfControl (map, 109), std::nullopt);

    // Every control that sends it, not the first one found.
    EXPECT_EQ (findControlsSending (map, { 11, 16, 99 }), (std::vector<int> { 30, 31 }));
    EXPECT_EQ (findControlsSending (map, { 12, 16, 99 }), (std::vector<int> { 32 }));
    EXPECT_EQ (findControlsSending (map, { 9, 16, 99 }), (std::vector<int> { 33 }));

    // A bend at any position is the fader's, whatever number its record keeps.
    for (const auto position : { 0, 5, 8192, 16383 })
    {
        const auto bend = decodeControlMessage (juce::MidiMessage::pitchWheel (10, position));
        ASSERT_TRUE (bend.has_value());
        EXPECT_EQ (findControlsSending (map, *bend), (std::vector<int> { 100 })) << position;
    }

    EXPECT_EQ (describeControlMessage ({ 9, 1, 60 }), "note, channel 1, number 60");
    EXPECT_EQ (describeControlMessage ({ 11, 16, 7 }), "cc, channel 16, number 7");
    EXPECT_EQ (describeControlMessage ({ 12, 3, 0 }), "program, channel 3, number 0");
    EXPECT_EQ (describeControlMessage ({ 14, 2, 0 }), "pitch, channel 2");
}

#include "model/MappingTransfer.h"
#include "model/MiraProX.h"
#include "support/FakeMidiPorts.h"

#include <gtest/gtest.h>

using Bytes = std::vector<juce::uint8>;

namespace
{
Bytes bytesOf (const juce::MidiMessage& message)
{
    return Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
}

/** The stream for the model's current mapping, as bytes. */
std::vector<Bytes> streamOf (const juce::ValueTree& map, int deviceId = 79)
{
    MappingStream stream;
    EXPECT_TRUE (buildMappingStream (map, deviceId, stream).wasOk());

    std::vector<Bytes> bytes;
    for (const auto& item : stream)
        bytes.push_back (bytesOf (item.message));
    return bytes;
}

// Positions in a complete stream: 32 opening notes, the mode message, then
// 90 button types, 90 button numbers, 8 knob types, 1 jog-wheel type,
// 8 fader types, 1 master-fader type, 8 knob numbers, 1 jog-wheel number,
// 8 fader numbers, 1 master-fader number and the closing note.
constexpr size_t modeMessage = 32;
constexpr size_t buttonTypes = 33;
constexpr size_t buttonNumbers = buttonTypes + 90;
constexpr size_t knobTypes = buttonNumbers + 90;
constexpr size_t jogType = knobTypes + 8;
constexpr size_t faderTypes = jogType + 1;
constexpr size_t masterType = faderTypes + 8;
constexpr size_t knobNumbers = masterType + 1;
constexpr size_t jogNumber = knobNumbers + 8;
constexpr size_t faderNumbers = jogNumber + 1;
constexpr size_t masterNumber = faderNumbers + 8;
constexpr size_t closingNote = masterNumber + 1;

class MappingTransfer : public testing::Test
{
protected:
    // A fresh model also brings the shared message tables back to their
    // start-up state, whatever an earlier test did to them.
    MiraProX::Impl model;

    juce::ValueTree mapOf (int mode)
    {
        model.setCurrentMode (mode);
        return model.getCurrentMap();
    }
};
} // namespace

TEST_F (MappingTransfer, FactoryMackieStream)
{
    const auto stream = streamOf (mapOf (modeMackie));

    ASSERT_EQ (stream.size(), 250u);
    ASSERT_EQ (closingNote, 249u);

    for (juce::uint8 n = 0; n < 32; ++n)
        EXPECT_EQ (stream[n], (Bytes { 0x9F, n, 0x00 })) << (int) n;

    const std::map<size_t, Bytes> expected = {
        // F0, maker 1D 03, unit id 79 as 00 4F, 00, mode code 1 (MCP), 7F, F7
        { modeMessage, { 0xF0, 0x1D, 0x03, 0x00, 0x4F, 0x00, 0x01, 0x7F, 0xF7 } },
        { buttonTypes, { 0x9F, 0x00, 0x00 } },        // button 1: channel 1, note
        { buttonTypes + 40, { 0x9F, 0x00, 0x00 } },   // button 41: a control-change status reads as channel 1
        { buttonNumbers, { 0x9F, 0x08, 0x00 } },      // button 1: note 0, flagged
        { buttonNumbers + 41, { 0x9F, 0x0B, 0x02 } }, // button 42: note 50 = 3 2, flagged
        { buttonNumbers + 89, { 0x9F, 0x0E, 0x01 } }, // button 90: note 97 = 6 1, flagged
        { knobTypes, { 0x9F, 0x00, 0x02 } },          // knob 1: channel 1, control change
        { jogType, { 0x9F, 0x00, 0x02 } },            // jog wheel: control change
        { faderTypes, { 0x9F, 0x00, 0x01 } },         // fader 1: channel 1, pitch bend
        { faderTypes + 7, { 0x9F, 0x07, 0x01 } },     // fader 8: channel 8
        { masterType, { 0x9F, 0x08, 0x01 } },         // master fader: channel 9, pitch bend
        { knobNumbers, { 0x9F, 0x01, 0x00 } },        // knob 1: controller 16, no flag
        { knobNumbers + 7, { 0x9F, 0x01, 0x07 } },    // knob 8: controller 23
        { jogNumber, { 0x9F, 0x03, 0x0C } },          // jog wheel: controller 60
        { faderNumbers, { 0x9F, 0x00, 0x00 } },       // faders carry no number
        { masterNumber, { 0x9F, 0x00, 0x00 } },
        { closingNote, { 0x9E, 0x7F, 0x7F } }, // note on, channel 15, note 127, velocity 127
    };

    for (const auto& [position, bytes] : expected)
        EXPECT_EQ (stream[position], bytes) << "at " << position;
}

TEST_F (MappingTransfer, ModeMessageForEveryModeAndUnit)
{
    struct Row
    {
        int mode, deviceId;
        juce::uint8 high, low, modeCode;
    };

    const Row rows[] = {
        { modeMackie, 79, 0x00, 0x4F, 0x01 },      { modeLogic, 79, 0x00, 0x4F, 0x03 },
        { modeProTools, 79, 0x00, 0x4F, 0x06 },    { modeUserDefined, 79, 0x00, 0x4F, 0x07 },
        { modeUserDefined, 89, 0x00, 0x4F, 0x07 }, // a MiraEx is programmed with the MiraPro's id
        { modeMackie, 176, 0x01, 0x30, 0x01 },     { modeLogic, 177, 0x01, 0x30, 0x03 },
        { modeMackie, 94, 0x00, 0x5E, 0x01 }, // any other id as it is
    };

    for (const auto& row : rows)
    {
        const auto stream = streamOf (mapOf (row.mode), row.deviceId);
        ASSERT_EQ (stream.size(), 250u);
        EXPECT_EQ (stream[modeMessage], (Bytes { 0xF0, 0x1D, 0x03, row.high, row.low, 0x00, row.modeCode, 0x7F, 0xF7 }))
            << row.mode << "/" << row.deviceId;
    }
}

TEST_F (MappingTransfer, TypesComeFromTheTableAndNumbersFromTheDocument)
{
    auto map = mapOf (modeUserDefined);

    // Button 3: control change on channel 16 in the user table.
    userMessageTable[2] = { 11, 0xBF, 2 };
    // Button 5: program change on channel 2.
    userMessageTable[4] = { 12, 0xC1, 4 };
    // Fader 1 holding a note: the unit reads it as control change.
    userMessageTable[99] = { 9, 0x90, 0 };
    // Knob 2 as pitch bend on channel 3.
    userMessageTable[91] = { 14, 0xE2, 0 };

    findControl (map, 3).setProperty (MappingIds::value, 60, nullptr);
    findControl (map, 4).setProperty (MappingIds::value, 126, nullptr);
    findControl (map, 6).setProperty (MappingIds::value, 127, nullptr);
    findControl (map, 91).setProperty (MappingIds::value, 60, nullptr);
    findControl (map, 108).setProperty (MappingIds::value, 60, nullptr);

    const auto stream = streamOf (map);

    EXPECT_EQ (stream[buttonTypes + 2], (Bytes { 0x9F, 0x0F, 0x02 }));   // channel 16, control change
    EXPECT_EQ (stream[buttonTypes + 4], (Bytes { 0x9F, 0x01, 0x03 }));   // channel 2, program change
    EXPECT_EQ (stream[buttonNumbers + 2], (Bytes { 0x9F, 0x0B, 0x0C })); // 60 = 3 C, flagged
    EXPECT_EQ (stream[buttonNumbers + 3], (Bytes { 0x9F, 0x07, 0x0E })); // 126 goes without the flag
    EXPECT_EQ (stream[buttonNumbers + 5], (Bytes { 0x9F, 0x0F, 0x0F })); // 127 = 7 F, flagged
    EXPECT_EQ (stream[knobTypes + 1], (Bytes { 0x9F, 0x02, 0x01 }));     // channel 3, pitch bend
    EXPECT_EQ (stream[faderTypes], (Bytes { 0x9F, 0x00, 0x00 }));        // a note reads as control change
    EXPECT_EQ (stream[knobNumbers], (Bytes { 0x9F, 0x03, 0x0C }));       // 60 without a flag
    EXPECT_EQ (stream[masterNumber], (Bytes { 0x9F, 0x03, 0x0C }));
}

TEST_F (MappingTransfer, ControlsGoInIdOrderWhateverTheDocumentOrder)
{
    auto map = mapOf (modeMackie);
    const auto inOrder = streamOf (map);

    auto controls = map.getChildWithName (MappingIds::controls);
    for (int i = 0; i < controls.getNumChildren(); ++i)
        controls.moveChild (controls.getNumChildren() - 1, i, nullptr);

    ASSERT_EQ (idOfControl (getControlAt (map, 0)), 108);
    EXPECT_EQ (streamOf (map), inOrder);
}

TEST_F (MappingTransfer, MappingWithoutControlsSendsOnlyTheFrame)
{
    juce::ValueTree map (MappingIds::map);
    map.setProperty (MappingIds::mode, "logic", nullptr);

    const auto stream = streamOf (map);

    ASSERT_EQ (stream.size(), 34u);
    EXPECT_EQ (stream[31], (Bytes { 0x9F, 0x1F, 0x00 }));
    EXPECT_EQ (stream[32], (Bytes { 0xF0, 0x1D, 0x03, 0x00, 0x4F, 0x00, 0x03, 0x7F, 0xF7 }));
    EXPECT_EQ (stream[33], (Bytes { 0x9E, 0x7F, 0x7F }));
}

TEST_F (MappingTransfer, RefusesWhatTheUnitCannotTake)
{
    MappingStream stream;

    auto cubase = createMapping (modeMackie);
    cubase.setProperty (MappingIds::mode, "cubase", nullptr);
    EXPECT_TRUE (buildMappingStream (cubase, 79, stream).failed());
    EXPECT_TRUE (stream.empty());

    auto badId = createMapping (modeMackie);
    getControlAt (badId, 5).setProperty (MappingIds::id, 200, nullptr);
    EXPECT_TRUE (buildMappingStream (badId, 79, stream).failed());
    EXPECT_TRUE (stream.empty());
}

//==============================================================================
TEST_F (MappingTransfer, FailuresBeforeOpeningSendNothing)
{
    ordo::testing::FakeMidiPortSystem ports;
    ports.addPort ("Mira Pro");
    ports.addPort ("Mira Ex", false);
    const ordo::ScopedMidiPortSystem scope (ports);

    struct Row
    {
        const char* deviceName;
        const char* message;
    };

    const Row rows[] = {
        { "", "No device selected" },
        { "Mira Pro 2", "Mira Pro 2: device does not exist" },
        { "mira pro", "mira pro: device does not exist" }, // names compare case-sensitively
        { "Mira Ex", "Mira Ex: could not open device" },
    };

    for (const auto& row : rows)
    {
        model.setDeviceName (row.deviceName);
        const auto result = model.sendMapping();
        EXPECT_EQ (result.getErrorMessage(), row.message);
    }

    EXPECT_TRUE (ports.sent.empty());
    EXPECT_EQ (ports.openPorts, 0);
}

TEST_F (MappingTransfer, SendsTheStreamAndClosesThePort)
{
    ordo::testing::FakeMidiPortSystem ports;
    ports.addPort ("Other");
    ports.addPort ("Mira Pro");
    const ordo::ScopedMidiPortSystem scope (ports);

    model.setCurrentMode (modeUserDefined);
    model.setDeviceName ("Mira Pro");
    model.setDeviceId (79);

    EXPECT_TRUE (model.sendMapping().wasOk());
    EXPECT_EQ (ports.openPorts, 0);

    const auto expected = streamOf (model.getCurrentMap());
    ASSERT_EQ (ports.sent.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (ports.sent[i].bytes, expected[i]) << i;

        // Paced messages each leave alone in a one-event buffer; the mode
        // message and the closing note go straight out.
        const auto paced = i != modeMessage && i != closingNote;
        EXPECT_EQ (ports.sent[i].inBlock, paced) << i;
        EXPECT_EQ (ports.sent[i].blockSize, paced ? 1 : 0) << i;
    }
}

TEST_F (MappingTransfer, APauseFollowsEveryPacedMessageAndNothingElse)
{
    ordo::testing::FakeMidiPortSystem ports;
    ports.addPort ("Mira Pro");
    auto port = ports.openOutput ("Mira Pro");

    MappingStream stream;
    ASSERT_TRUE (buildMappingStream (mapOf (modeMackie), 79, stream).wasOk());

    // The order of sends and pauses, as one text: "s" a send, "p" a pause.
    juce::String events;
    size_t sentBefore = 0;
    const auto result =
        sendMappingStream (stream, *port,
                           [&] (double milliseconds)
                           {
                               EXPECT_EQ (milliseconds, 2.0);
                               events << juce::String::repeatedString ("s", (int) (ports.sent.size() - sentBefore))
                                      << "p";
                               sentBefore = ports.sent.size();
                           });
    events << juce::String::repeatedString ("s", (int) (ports.sent.size() - sentBefore));

    ASSERT_TRUE (result.wasOk());
    const auto pacedRun = [] (int count) { return juce::String::repeatedString ("sp", count); };
    EXPECT_EQ (events, pacedRun (32) + "s" + pacedRun (216) + "s");
}

TEST_F (MappingTransfer, PacedMessagesAreFollowedByAtLeastTwoMilliseconds)
{
    ordo::testing::FakeMidiPortSystem ports;
    ports.addPort ("Mira Pro");
    const ordo::ScopedMidiPortSystem scope (ports);

    model.setDeviceName ("Mira Pro");
    ASSERT_TRUE (model.sendMapping().wasOk());
    ASSERT_EQ (ports.sent.size(), 250u);

    for (size_t i = 0; i + 1 < ports.sent.size(); ++i)
    {
        if (ports.sent[i].inBlock)
        {
            EXPECT_GE (ports.sent[i + 1].time - ports.sent[i].time, 0.002) << "after message " << i;
        }
    }
}

TEST_F (MappingTransfer, ADeviceThatGoesAwayMidStreamFailsTheTransfer)
{
    ordo::testing::FakeMidiPortSystem ports;
    ports.addPort ("Mira Pro", true, 100);
    const ordo::ScopedMidiPortSystem scope (ports);

    model.setDeviceName ("Mira Pro");
    const auto result = model.sendMapping();

    EXPECT_EQ (result.getErrorMessage(), "Mira Pro: connection lost during transfer");
    EXPECT_EQ (ports.sent.size(), 100u);
    EXPECT_EQ (ports.openPorts, 0);
}

#include "model/MappingDocument.h"
#include "model/MappingTransfer.h"
#include "tools/mira-sim/MappingStreamDecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

/*  The simulated unit's decoder, fed message lists with chosen arrival times:
    what it rebuilds from a stream the editor sends, what it measures, and how
    it reports a stream that breaks the protocol.
*/
namespace
{
using Report = MappingStreamDecoder::Report;
using Messages = std::vector<juce::MidiMessage>;

// Positions in a complete stream: 32 opening notes, the mode message, the 216
// control messages (90 button types, 90 button numbers, then the types and
// the numbers of knobs, jog wheel, faders and master fader), the closing note.
constexpr size_t modeMessage = 32;
constexpr size_t firstControlMessage = 33;
constexpr size_t closingNote = 249;

std::vector<Report> decode (const Messages& messages)
{
    std::vector<Report> reports;
    MappingStreamDecoder decoder ([&] (const Report& report) { reports.push_back (report); });

    for (const auto& message : messages)
        decoder.handleMessage (message);

    return reports;
}

juce::MidiMessage bytes (std::initializer_list<juce::uint8> data, double time = 0.0)
{
    return juce::MidiMessage (data.begin(), (int) data.size(), time);
}

/** Puts a message in the place of another by copying it: juce::MidiMessage's
    move assignment (JUCE 7.0.5) loses a System Exclusive message it
    overwrites without freeing it, where its copy assignment frees it.
*/
void replace (Messages& messages, size_t index, const juce::MidiMessage& message)
{
    messages[index] = message;
}

/** A user-defined mapping edited as the editor edits it: the type code and
    channel go into the user message table (which the stream is built from),
    the type text, channel and number into the document.
*/
class SimulatedUnitDecoder : public testing::Test
{
protected:
    SimulatedUnitDecoder()
    {
        map = createMapping (modeUserDefined);
        setControl (5, TypeCode::controlChange, 16, 60);
        setControl (6, TypeCode::programChange, 3, 12);
        setControl (7, TypeCode::noteOn, 1, 126);
        setControl (91, TypeCode::pitchBend, 2, 0);
    }

    ~SimulatedUnitDecoder() override
    {
        userMessageTable = savedUserTable;
        mcpMessageTable = savedMcpTable;
    }

    void setControl (int id, int typeCode, int channel, int number)
    {
        auto& record = userMessageTable[(size_t) indexOfControl (id)];
        record.typeCode = (juce::uint8) typeCode;
        record.status = (juce::uint8) (typeCode * 16 + channel - 1);

        auto control = findControl (map, id);
        control.setProperty (MappingIds::type, midiTypeKeyText (midiTypeOfCode (typeCode)), nullptr);
        control.setProperty (MappingIds::chan, channel, nullptr);
        control.setProperty (MappingIds::value, number, nullptr);
    }

    /** The stream as it arrives: the first message at start, each paced
        message followed by gapAfter (its position among the 248 paced ones),
        the others by 0.1 ms.
    */
    Messages arriving (
        double start = 10.0, const std::function<double (int)>& gapAfter = [] (int) { return 0.002; }) const
    {
        MappingStream stream;
        EXPECT_TRUE (buildMappingStream (map, 79, stream).wasOk());

        Messages messages;
        auto time = start;
        int numPaced = 0;

        for (const auto& item : stream)
        {
            messages.push_back (item.message.withTimeStamp (time));
            time += item.paced ? gapAfter (numPaced++) : 0.0001;
        }

        return messages;
    }

    const MessageTable savedUserTable = userMessageTable;
    const MessageTable savedMcpTable = mcpMessageTable;
    juce::ValueTree map;
};
} // namespace

TEST_F (SimulatedUnitDecoder, RebuildsTheMappingThatWasSent)
{
    const auto reports = decode (arriving());

    ASSERT_EQ (reports.size(), 1u);
    const auto& report = reports[0];
    EXPECT_TRUE (report.complete);
    EXPECT_TRUE (report.errors.isEmpty()) << report.errors.joinIntoString ("\n");
    EXPECT_EQ (report.mode, modeUserDefined);
    EXPECT_EQ (report.unitId, 79);
    EXPECT_EQ (report.numMessages, 250);

    EXPECT_EQ (findControl (report.mapping, 6)[MappingIds::type].toString(), "program");
    EXPECT_TRUE (report.mapping.isEquivalentTo (map)) << report.mapping.toXmlString() << map.toXmlString();
}

TEST_F (SimulatedUnitDecoder, MeasuresTheGapsAfterPacedMessagesOnly)
{
    // 123 gaps of 2.1 ms, one of 1.7 ms, then 124 of 2.3 ms: the median lies
    // between 2.1 and 2.3. The mode message is followed by 0.1 ms, which
    // must not count.
    const auto reports =
        decode (arriving (10.0, [] (int paced) { return paced == 40 ? 0.0017 : (paced < 124 ? 0.0021 : 0.0023); }));

    ASSERT_EQ (reports.size(), 1u);
    const auto& report = reports[0];
    EXPECT_EQ (report.gapsSeconds.size(), 248u);
    EXPECT_NEAR (report.smallestGapSeconds(), 0.0017, 1e-9);
    EXPECT_NEAR (report.medianGapSeconds(), 0.0022, 1e-9);
    EXPECT_NEAR (report.spanSeconds, 0.0017 + 123 * 0.0021 + 124 * 0.0023 + 0.0001, 1e-9);

    EXPECT_EQ (MappingStreamDecoder::describe (report),
               juce::StringArray ("transfer: mode user-defined, unit id 79, span 545.30 ms, smallest gap 1.70 ms, "
                                  "median gap 2.20 ms, 250 messages"));
}

TEST_F (SimulatedUnitDecoder, ReportsEveryWayAStreamBreaks)
{
    struct Case
    {
        const char* what;
        std::function<void (Messages&)> breakStream;
        const char* errorStart;
        const char* got;
    };

    const auto at = [] (size_t index) { return (std::ptrdiff_t) index; };

    const Case cases[] = {
        { "missing opening note", [&] (Messages& m) { m.erase (m.begin() + 5); },
          "message 6: expected opening note 9F 05 00", "got 9F 06 00" },
        { "mode code of no mode",
          [&] (Messages& m) {
              replace (m, modeMessage, bytes ({ 0xF0, 0x1D, 0x03, 0x00, 0x4F, 0x00, 0x02, 0x7F, 0xF7 }));
          },
          "message 33: expected the mode-select message", "got F0 1D 03 00 4F 00 02 7F F7" },
        { "mode message cut short",
          [&] (Messages& m) {
              replace (m, modeMessage, bytes ({ 0xF0, 0x1D, 0x03, 0x00, 0x4F, 0x07, 0xF7 }));
          },
          "message 33: expected the mode-select message", "got F0 1D 03 00 4F 07 F7" },
        { "closing note too early",
          [&] (Messages& m) { m.erase (m.begin() + at (firstControlMessage + 116), m.begin() + at (closingNote)); },
          "message 150: expected the number of control 27 (button)",
          "got the closing note 9E 7F 7F after only 116 of 216 control messages" },
        { "stray status byte",
          [&] (Messages& m) {
              m.insert (m.begin() + 40, bytes ({ 0xB0, 0x07, 0x64 }));
          },
          "message 41: expected the type of control 8 (button)", "got B0 07 64" },
        { "type index out of range",
          [&] (Messages& m) {
              replace (m, firstControlMessage + 180, bytes ({ 0x9F, 0x01, 0x03 }));
          },
          "message 214: expected the type of control 91 (knob), 9F ch t with a channel 00-0F and a type index 0, 1 or "
          "2",
          "got 9F 01 03" },
        { "channel out of range",
          [&] (Messages& m) {
              replace (m, firstControlMessage + 4, bytes ({ 0x9F, 0x10, 0x02 }));
          },
          "message 38: expected the type of control 5 (button)", "got 9F 10 02" },
        { "button number without its flag",
          [&] (Messages& m) {
              replace (m, firstControlMessage + 94, bytes ({ 0x9F, 0x03, 0x0C }));
          },
          "message 128: expected the number of control 5 (button)", "got 9F 03 0C" },
        { "one control message too many",
          [&] (Messages& m) {
              m.insert (m.begin() + at (closingNote), bytes ({ 0x9F, 0x00, 0x00 }));
          },
          "message 250: expected the closing note 9E 7F 7F", "got 9F 00 00, more than 216 control messages" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto messages = arriving();
        c.breakStream (messages);

        const auto reports = decode (messages);
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_FALSE (reports[0].complete);
        ASSERT_EQ (reports[0].errors.size(), 1) << reports[0].errors.joinIntoString ("\n");
        EXPECT_TRUE (reports[0].errors[0].startsWith (c.errorStart)) << reports[0].errors[0];
        EXPECT_TRUE (reports[0].errors[0].endsWith (c.got)) << reports[0].errors[0];
        EXPECT_TRUE (MappingStreamDecoder::describe (reports[0])[0].startsWith ("transfer incomplete: "));
    }
}

TEST_F (SimulatedUnitDecoder, IgnoresOtherMidiWhileIdleAndRealTimeMessagesAnywhere)
{
    Messages messages = {
        bytes ({ 0xB0, 0x07, 0x64 }), bytes ({ 0x9F, 0x05, 0x00 }),
        bytes ({ 0x9F, 0x00, 0x01 }), bytes ({ 0xF0, 0x1D, 0x03, 0x00, 0x4F, 0x00, 0x07, 0x7F, 0xF7 }),
        bytes ({ 0x9E, 0x7F, 0x7F }),
    };

    auto stream = arriving();
    stream.insert (stream.begin() + 100, bytes ({ 0xF8 }, stream[100].getTimeStamp()));
    messages.insert (messages.end(), stream.begin(), stream.end());

    const auto reports = decode (messages);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_TRUE (reports[0].complete) << reports[0].errors.joinIntoString ("\n");
    EXPECT_EQ (reports[0].numMessages, 250);
    EXPECT_TRUE (reports[0].mapping.isEquivalentTo (map));
}

TEST_F (SimulatedUnitDecoder, AFirstOpeningNoteStartsANewTransfer)
{
    // Broken off during the opening notes, and during the control messages,
    // where 9F 00 00 is also an ordinary control message: the new transfer
    // shows itself by its 32 opening notes and its mode message.
    const struct
    {
        size_t messagesBeforeNewStart;
        const char* error;
    } cases[] = {
        { 10, "message 11: expected opening note 9F 0A 00, got 9F 00 00: a new transfer began" },
        { firstControlMessage + 50,
          "message 84: expected the type of control 51 (button), 9F ch t with a channel 00-0F and a type index "
          "0, 2 or 3, got 9F 00 00 ... 9F 1F 00 and F0 1D 03 00 4F 00 07 7F F7, the start of a new transfer after "
          "50 of 216 control messages" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.messagesBeforeNewStart);
        auto messages = arriving (10.0);
        messages.resize (c.messagesBeforeNewStart);

        const auto second = arriving (20.0);
        messages.insert (messages.end(), second.begin(), second.end());

        const auto reports = decode (messages);
        ASSERT_EQ (reports.size(), 2u);

        EXPECT_FALSE (reports[0].complete);
        EXPECT_EQ (reports[0].numMessages, (int) c.messagesBeforeNewStart);
        EXPECT_EQ (reports[0].errors, juce::StringArray (c.error));

        EXPECT_TRUE (reports[1].complete) << reports[1].errors.joinIntoString ("\n");
        EXPECT_EQ (reports[1].numMessages, 250);
        EXPECT_NEAR (reports[1].spanSeconds, 248 * 0.002 + 0.0001, 1e-9);
        EXPECT_TRUE (reports[1].mapping.isEquivalentTo (map));
    }
}

TEST_F (SimulatedUnitDecoder, ATransferThatFallsSilentIsReportedOnce)
{
    auto messages = arriving (10.0);
    messages.resize (40);
    const auto last = messages.back().getTimeStamp();

    std::vector<Report> reports;
    MappingStreamDecoder decoder ([&] (const Report& report) { reports.push_back (report); });

    for (const auto& message : messages)
        decoder.handleMessage (message);

    decoder.checkSilence (last + 0.5);
    EXPECT_TRUE (reports.empty());

    decoder.checkSilence (last + MappingStreamDecoder::silenceTimeoutSeconds + 0.001);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_FALSE (reports[0].complete);
    EXPECT_EQ (reports[0].numMessages, 40);
    EXPECT_EQ (reports[0].errors,
               juce::StringArray ("message 41: expected the type of control 8 (button), 9F ch t with a channel 00-0F "
                                  "and a type index 0, 2 or 3, got nothing for 1.0 s"));

    decoder.checkSilence (last + 5.0);
    decoder.finish ("nothing more");
    EXPECT_EQ (reports.size(), 1u);
    EXPECT_FALSE (decoder.isReceiving());
}

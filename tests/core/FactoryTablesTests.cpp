/*
 * Pins down the built-in mapping tables, their lookups, labels and choice lists, and the fixed
 * MIDI messages, against values written out by hand. Expected records come from expectedFactory(),
 * with a map of exceptions laid over it for the Logic table. Tests that read the writable tables
 * first call buildStartUpMappings(), because those tables are global state. Control ids count from
 * 1 while the tables count from 0, and the list tests keep a position in a list apart from the
 * value found there.
 */
#include "model/MappingDocument.h"
#include "vocabulary/FactoryTables.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// In most rows the type code is the upper half of the status byte: 9 with 0x90, 11 with 0xB0, 14
// with 0xE0. It is stored separately because the two can disagree, as in button 41 with type 9 and
// status 0xB0.
struct Rec
{
    int typeCode, status, number;
};

bool sameRecord (const MessageRecord& r, Rec expected)
{
    return r.typeCode == expected.typeCode && r.status == expected.status && r.number == expected.number;
}

// Buttons 41-90 of the factory map as the unit's documentation lists them.
const std::map<int, Rec> factoryButtons = {
    { 41, { 9, 0xB0, 0 } },   { 42, { 9, 0x90, 50 } }, { 43, { 9, 0x90, 48 } }, { 44, { 9, 0x90, 49 } },
    { 45, { 9, 0x90, 46 } },  { 46, { 9, 0x90, 47 } }, { 47, { 9, 0x90, 52 } }, { 48, { 9, 0x90, 53 } },
    { 49, { 9, 0xB0, 0 } },   { 50, { 9, 0xB0, 0 } },  { 51, { 9, 0xB0, 0 } },  { 52, { 9, 0x90, 0 } },
    { 53, { 9, 0x90, 54 } },  { 54, { 9, 0x90, 55 } }, { 55, { 9, 0x90, 56 } }, { 56, { 9, 0x90, 57 } },
    { 57, { 9, 0x90, 58 } },  { 58, { 9, 0x90, 59 } }, { 59, { 9, 0x90, 60 } }, { 60, { 9, 0x90, 61 } },
    { 61, { 9, 0x90, 40 } },  { 62, { 9, 0x90, 41 } }, { 63, { 9, 0x90, 42 } }, { 64, { 9, 0x90, 43 } },
    { 65, { 9, 0x90, 44 } },  { 66, { 9, 0x90, 45 } }, { 67, { 9, 0x90, 74 } }, { 68, { 9, 0x90, 75 } },
    { 69, { 9, 0x90, 76 } },  { 70, { 9, 0x90, 77 } }, { 71, { 9, 0x90, 78 } }, { 72, { 9, 0x90, 79 } },
    { 73, { 9, 0x90, 80 } },  { 74, { 9, 0x90, 81 } }, { 75, { 9, 0x90, 83 } }, { 76, { 9, 0x90, 91 } },
    { 77, { 9, 0x90, 86 } },  { 78, { 9, 0x90, 92 } }, { 79, { 9, 0x90, 88 } }, { 80, { 9, 0x90, 89 } },
    { 81, { 9, 0x90, 90 } },  { 82, { 9, 0x90, 95 } }, { 83, { 9, 0x90, 94 } }, { 84, { 9, 0x90, 93 } },
    { 85, { 9, 0x90, 101 } }, { 86, { 9, 0x90, 96 } }, { 87, { 9, 0x90, 98 } }, { 88, { 9, 0x90, 100 } },
    { 89, { 9, 0x90, 99 } },  { 90, { 9, 0x90, 97 } },
};

// Holds just the ids whose Logic record departs from the factory one; an id that is missing here
// is expected to equal the factory record. Id 41 has status 0x00, which the channel lookup further
// down relies on.
const std::map<int, Rec> logicDifferences = {
    { 41, { 9, 0x00, 0 } },  { 49, { 9, 0x90, 71 } }, { 50, { 9, 0x90, 51 } }, { 51, { 9, 0x90, 73 } },
    { 52, { 9, 0x90, 70 } }, { 62, { 9, 0x90, 42 } }, { 63, { 9, 0x90, 44 } }, { 64, { 9, 0x90, 41 } },
    { 65, { 9, 0x90, 43 } }, { 67, { 9, 0x90, 79 } }, { 68, { 9, 0x90, 74 } }, { 69, { 9, 0x90, 75 } },
    { 72, { 9, 0x90, 76 } }, { 73, { 9, 0x90, 84 } }, { 74, { 9, 0x90, 85 } }, { 75, { 9, 0x90, 89 } },
    { 79, { 9, 0x90, 87 } }, { 80, { 9, 0x90, 88 } },
};

// Expects an id from 1 to 108. The tests run upwards, so each range starts where the one before it
// ended, and their order matters.
Rec expectedFactory (int id)
{
    if (id <= 40)
        return { 9, 0x90, id - 1 };
    // at() throws for an id that is not listed, so a gap in the map cannot pass as a record of
    // zeros.
    if (id <= 90)
        return factoryButtons.at (id);
    // Eight consecutive controllers: id 91 gives 16 and id 98 gives 23.
    if (id <= 98)
        return { 11, 0xB0, 16 + id - 91 };
    if (id == 99)
        return { 11, 0xB0, 60 };
    // The channel is in the status byte, so these ids differ there and not in the number: id 100
    // gives 0xE0 and id 107 gives 0xE7.
    if (id <= 107)
        return { 14, 0xE0 + id - 100, 0 };
    return { 14, 0xE8, 0 };
}

/** Brings the writable tables back to the state after start-up. */
void buildStartUpMappings()
{
    for (int mode = 0; mode < numEditableModes; ++mode)
        createMapping (mode);
}
} // namespace

//==============================================================================
TEST (FactoryTables, FactoryAndLogicRecords)
{
    for (int id = 1; id <= numControls; ++id)
    {
        SCOPED_TRACE (id);
        // The cast applies to id before the subtraction, which cannot wrap because the loop starts
        // at 1.
        const auto index = (size_t) id - 1;
        EXPECT_TRUE (sameRecord (factoryMessageTable[index], expectedFactory (id)));

        const auto difference = logicDifferences.find (id);
        // An exception replaces the whole record, not single fields, so the entries in
        // logicDifferences have to be complete.
        const auto expectedLogic = difference != logicDifferences.end() ? difference->second : expectedFactory (id);
        EXPECT_TRUE (sameRecord (logicMessageTable[index], expectedLogic));

        // Rows 1-54 of the HUI table are notes on channel 1, the rest hold nothing.
        EXPECT_TRUE (sameRecord (huiMessageTable[index], id <= 54 ? Rec { 9, 0x90, 0 } : Rec { 0, 0, 0 }));
    }
}

TEST (FactoryTables, StartUpLeavesTheWritableTablesEqualToTheFactoryTable)
{
    buildStartUpMappings();

    // Compares whole tables, so one differing row fails without being named.
    EXPECT_EQ (userMessageTable, factoryMessageTable);
    EXPECT_EQ (mcpMessageTable, factoryMessageTable);

    // The control-change status of these note rows survives the copy.
    for (int id : { 41, 49, 50, 51 })
        EXPECT_EQ (userMessageTable[(size_t) id - 1].status, 0xB0);

    // These compare addresses, not contents: mode 0 has to use the writable table itself, and an
    // equal copy would fail. The order is also what gives the mode numbers in the other tests
    // their meaning.
    EXPECT_EQ (modeMessageTables[0], &mcpMessageTable);
    EXPECT_EQ (modeMessageTables[1], &logicMessageTable);
    EXPECT_EQ (modeMessageTables[2], &huiMessageTable);
    EXPECT_EQ (modeMessageTables[3], &userMessageTable);
}

TEST (FactoryTables, TableLookups)
{
    buildStartUpMappings();

    // The channel is the lower half of the status byte plus one. Id 104 has status 0xE4, giving 5,
    // and id 108 has 0xE8, giving 9. An empty row with status 0 therefore still reports channel 1,
    // and only its type code of 0 shows that it holds nothing.
    EXPECT_EQ (tableChannelOf (0, 104), 5);
    EXPECT_EQ (tableTypeCodeOf (0, 104), 14);
    EXPECT_EQ (tableChannelOf (0, 108), 9);
    EXPECT_EQ (tableTypeCodeOf (2, 55), 0);
    EXPECT_EQ (tableChannelOf (2, 55), 1);
    EXPECT_EQ (tableChannelOf (1, 41), 1); // status 0x00
    EXPECT_EQ (tableNumberOf (1, 49), 71);
    EXPECT_EQ (tableNumberOf (3, 99), 60);
}

TEST (FactoryTables, DefaultNumbers)
{
    buildStartUpMappings();

    struct Row
    {
        int mode, id, number;
    };

    // In modes 0, 1 and 3 these numbers match the message tables, as with id 49 in mode 1, which
    // gives 71. Mode 2 cannot take them from its table, where the numbers are all 0. There id 1
    // gives 19 and id 88 gives 106, both 18 above the id, but ids 89 and 90 give 112 and 111, in
    // falling order.
    const Row rows[] = {
        { 0, 1, 0 },    { 0, 40, 39 }, { 0, 42, 50 }, { 0, 49, 0 },  { 1, 49, 71 }, { 3, 90, 97 },  { 0, 91, 16 },
        { 0, 98, 23 },  { 1, 99, 60 }, { 0, 100, 0 }, { 3, 108, 0 }, { 2, 1, 19 },  { 2, 88, 106 }, { 2, 89, 112 },
        { 2, 90, 111 }, { 2, 91, 9 },  { 2, 98, 16 }, { 2, 99, 17 }, { 2, 100, 0 }, { 2, 107, 7 },  { 2, 108, 8 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.mode) + "/" + juce::String (row.id));
        EXPECT_EQ (defaultNumber (row.mode, row.id), row.number);
    }

    // Modes without tables borrow the Mackie buttons.
    EXPECT_EQ (mackieButtonNumber (7, 41), 50);
}

TEST (FactoryTables, TextTableEdges)
{
    // The octave is the number divided by 12, less one: 60 / 12 - 1 is 4. Naturals carry a leading
    // space so that they are as wide as sharps, and the space is part of the expected text. Number
    // 128 lies past the MIDI range and gives an empty string.
    EXPECT_EQ (noteName (0), " C(-1)");
    EXPECT_EQ (noteName (1), "C#(-1)");
    EXPECT_EQ (noteName (11), " B(-1)");
    EXPECT_EQ (noteName (12), " C(0)");
    EXPECT_EQ (noteName (60), " C(4)");
    EXPECT_EQ (noteName (127), " G(9)");
    EXPECT_EQ (noteName (128), "");

    const std::map<int, const char*> controllers = {
        { 0, "Bank MSB*(GS)" },
        { 2, "Breath" },
        { 3, "--" },
        { 9, "--" },
        { 16, "Gp Control #1" },
        { 23, "Gp Control #8" },
        { 24, "--" },
        { 65, "Portamento(Gs)" },
        { 75, "Sound Control #6" },
        { 79, "Sound Control #10" },
        { 80, "GP Control #5" },
        { 83, "GP Control #8" },
        { 85, "--" },
        { 102, "--" },
        { 119, "--" },
        { 121, "Reset All Contorllers(GM)" },
        { 127, "Poly Mode On" },
    };

    // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
    // Spelling and capitals must match the table exactly.
    for (const auto& [number, name] : controllers)
        EXPECT_STREQ (controllerNames[(size_t) number], name) << number;

    // The entries must be empty strings and not null, which STREQ would report as different.
    for (const auto* name : programNames)
        EXPECT_STREQ (name, "");

    // Keyed by note number, with the Mackie label first and the Logic label second. Either may be
    // empty where the other is not, as at 62 and 113.
    const std::map<int, std::pair<const char*, const char*>> buttonLabels = {
        { 0, { "REC.1", "REC.1" } },
        { 39, { "Mon8", "Mon8" } },
        { 40, { "Page<<", "Track" } },
        { 42, { "Pan", "Pan/ Surround" } },
        { 53, { "SMPTE/Beats", "SMPTE /Beats" } },
        { 61, { "F8", "F8" } },
        { 62, { "", "MIDI Tracks" } },
        { 69, { "", "User" } },
        { 74, { "Read", "Read /Off" } },
        { 102, { "User A", "User B" } },
        { 111, { "Touch.8", "Touch.8" } },
        { 112, { "Touch.M", "Touch.M" } },
        { 113, { "SMPTE LED", "" } },
        { 114, { "Beats LED", "" } },
        { 115, { "", "" } },
        { 127, { "", "" } },
    };

    for (const auto& [number, labels] : buttonLabels)
    {
        EXPECT_STREQ (mcpButtonLabels[(size_t) number], labels.first) << number;
        EXPECT_STREQ (logicButtonLabels[(size_t) number], labels.second) << number;
        EXPECT_EQ (buttonLabel (0, number), labels.first);
        EXPECT_EQ (buttonLabel (3, number), labels.first);
        EXPECT_EQ (buttonLabel (1, number), labels.second);
    }

    // "(nil)" at 18 and 59 is a real entry of the table and is shown as text, whereas the entries
    // tested from 113 on are empty.
    const std::map<int, const char*> hui = {
        { 0, "Vol.1" },   { 8, "Vol.M?" },   { 16, "Pan.8" }, { 17, "Tape Tspt?" }, { 18, "(nil)" },
        { 19, "REC.1" },  { 58, "Mon8" },    { 59, "(nil)" }, { 85, "Send A" },     { 89, "Send E" },
        { 107, "Down?" }, { 112, "Right?" }, { 113, "" },     { 127, "" },
    };

    for (const auto& [number, name] : hui)
        EXPECT_STREQ (huiFunctionNames[(size_t) number], name) << number;

    // The second argument is a position in the list of functions, not a MIDI value. Positions 0 to
    // 7 of the fader list are the volumes, so position 8 is the first pan.
    EXPECT_EQ (faderLabel (0, 8), "Pan.1");
    EXPECT_EQ (knobLabel (9, 7), "Pan.8");
    EXPECT_EQ (jogLabel(), "Tape Tspt");
    EXPECT_EQ (masterLabel (0, 0), "Vol.M");
    EXPECT_EQ (masterLabel (0, 2), "");
}

TEST (FactoryTables, FunctionLists)
{
    // Indexed by control kind, so the order must follow the kind constants. The 16 fader functions
    // are eight volumes and eight pans.
    const int mackieCounts[] = { 128, 8, 1, 16, 2 };
    const int huiCounts[] = { 101, 8, 1, 16, 2 };

    for (int kind = 0; kind < numControlKinds; ++kind)
    {
        EXPECT_EQ (functionCount (0, kind), mackieCounts[kind]);
        EXPECT_EQ (functionCount (1, kind), mackieCounts[kind]);
        EXPECT_EQ (functionCount (2, kind), huiCounts[kind]);
    }

    // In mode 0 the eight volumes share the value 0, and the pans begin at 16. In mode 2 the
    // values are distinct, with the pans beginning at 9 because 8 belongs to the master fader.
    EXPECT_EQ (functionValue (0, kindFader, 7), 0);
    EXPECT_EQ (functionValue (0, kindFader, 8), 16);
    EXPECT_EQ (functionValue (0, kindMasterFader, 1), 60);
    EXPECT_EQ (functionValue (2, kindButton, 100), 118);
    EXPECT_EQ (functionValue (2, kindFader, 8), 9);
    EXPECT_EQ (functionValue (2, kindMasterFader, 1), 17);

    // The HUI button list starts at function 18, so 112 is found at 112 - 18 = 94, and 17, just
    // below the start, gives -1.
    EXPECT_EQ (functionIndexOf (2, kindButton, 112), 94);
    EXPECT_EQ (functionIndexOf (0, kindJogWheel, 61), -1);
    EXPECT_EQ (functionIndexOf (0, kindFader, 0), 0); // the first of eight equal values
    EXPECT_EQ (functionIndexOf (2, kindButton, 17), -1);

    struct Row
    {
        int mode, kind, value;
        const char* name;
    };

    // Here the number is a value and not a position, so the same 8 reads differently than above:
    // for a HUI fader it names nothing, though position 8 of that list is Pan.1. In mode 0 the
    // fader value 17 is the second pan, since the pans start at 16.
    const Row rows[] = {
        { 2, kindButton, 112, "Right?" },
        { 1, kindButton, 40, "Track" },
        { 0, kindButton, 40, "Page<<" },
        { 2, kindKnob, 30, "" },
        { 2, kindKnob, 9, "Pan.1" },
        { 0, kindKnob, 23, "Pan.8" },
        { 0, kindJogWheel, 60, "Tape Tspt" },
        { 2, kindJogWheel, 17, "Tape Tspt?" },
        { 0, kindFader, 0, "Vol.1" },
        { 0, kindFader, 17, "Pan.2" },
        { 2, kindFader, 7, "Vol.8" },
        { 2, kindFader, 8, "" },
        { 0, kindMasterFader, 60, "Tape Tspt" },
        { 2, kindMasterFader, 8, "Vol.M?" },
        { 0, kindButton, 128, "" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (assignmentNameOf (row.mode, row.kind, row.value), row.name)
            << row.mode << "/" << row.kind << "/" << row.value;
}

TEST (FactoryTables, EditorChoiceLists)
{
    // The editor offers fewer HUI buttons than the function list holds: 18 to 107 makes 90,
    // against 101. Function 112 therefore has an index in the function list but gives -1 here. The
    // other kinds have the same counts in both.
    const int huiCounts[] = { 90, 8, 1, 16, 2 };

    for (int kind = 0; kind < numControlKinds; ++kind)
    {
        EXPECT_EQ (choiceCount (0, kind), 128);
        EXPECT_EQ (choiceCount (3, kind), 128);
        EXPECT_EQ (choiceCount (2, kind), huiCounts[kind]);
    }

    // The HUI button list covers functions 18-107 only.
    EXPECT_EQ (choiceValue (2, kindButton, 0), 18);
    EXPECT_EQ (choiceValue (2, kindButton, 89), 107);
    EXPECT_EQ (choiceIndexOf (2, kindButton, 112), -1);
    EXPECT_EQ (choiceIndexOf (2, kindButton, 19), 1);
    EXPECT_EQ (choiceIndexOf (0, kindKnob, 127), 127);
    EXPECT_EQ (choiceIndexOf (0, kindKnob, 128), -1);

    struct Row
    {
        int mode, kind, index, typeCode;
        const char* text;
    };

    // Outside HUI the type code picks the first part of the text: a note name for 9, a controller
    // name for 11, the empty program name for 12. Buttons then add two spaces and their label, so
    // an empty part leaves the spaces standing, as in "  REC.6" and " D(4)  ". Knobs add no label,
    // and faders with type 14 have no text. In mode 2 the function name stands alone, whatever the
    // type code.
    const Row rows[] = {
        { 0, kindButton, 60, 9, " C(4)  F7" }, { 1, kindButton, 62, 9, " D(4)  MIDI Tracks" },
        { 0, kindButton, 62, 9, " D(4)  " },   { 0, kindButton, 7, 11, "Volume*(GM)  REC.8" },
        { 3, kindButton, 5, 12, "  REC.6" },   { 0, kindFader, 3, 14, "" },
        { 0, kindKnob, 7, 11, "Volume*(GM)" }, { 0, kindKnob, 3, 11, "--" },
        { 2, kindButton, 0, 9, "(nil)" },      { 2, kindButton, 89, 9, "Down?" },
        { 2, kindFader, 8, 14, "Pan.1" },      { 2, kindMasterFader, 1, 14, "Tape Tspt?" },
        { 0, kindButton, 128, 9, "" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (choiceText (row.mode, row.kind, row.index, row.typeCode), row.text)
            << row.mode << "/" << row.kind << "/" << row.index;

    // The item text puts the index, a bracket and a space before the choice text. The second space
    // in "60)  C(4)" is the one that pads the natural note. HUI items get no number.
    EXPECT_EQ (choiceItemText (0, kindButton, 60, 9), "60)  C(4)  F7");
    EXPECT_EQ (choiceItemText (2, kindButton, 1, 9), "REC.1");
}

TEST (FactoryTables, FixedMessages)
{
    struct Row
    {
        int productCode, mode;
        std::vector<juce::uint8> bytes;
    };

    // The product code is split into seven-bit halves, high half first: 176 is 1 * 128 + 48,
    // giving 01 30, while 79 fits into the low half as 00 4F. The mode codes are not the mode
    // numbers: modes 0, 1, 2 and 3 send 1, 3, 6 and 7.
    const Row rows[] = {
        // F0, maker id 1D 03, product code in two 7-bit bytes, 00, mode code, 7F, F7
        { 79, 3, { 0xF0, 0x1D, 0x03, 0x00, 0x4F, 0x00, 0x07, 0x7F, 0xF7 } },
        { 89, 0, { 0xF0, 0x1D, 0x03, 0x00, 0x59, 0x00, 0x01, 0x7F, 0xF7 } },
        { 176, 1, { 0xF0, 0x1D, 0x03, 0x01, 0x30, 0x00, 0x03, 0x7F, 0xF7 } },
        { 176, 2, { 0xF0, 0x1D, 0x03, 0x01, 0x30, 0x00, 0x06, 0x7F, 0xF7 } },
    };

    for (const auto& row : rows)
    {
        const auto message = makeModeSelectMessage (row.productCode, row.mode);
        EXPECT_TRUE (message.isSysEx());
        EXPECT_EQ (message.getTimeStamp(), 0.0);
        // Compares the raw data because it includes the F0 and F7 that frame the message; JUCE's
        // getSysExData() leaves them out.
        EXPECT_EQ (std::vector<juce::uint8> (message.getRawData(), message.getRawData() + message.getRawDataSize()),
                   row.bytes);
    }

    // The status byte counts channels from 0, so channel 15 is 0x90 + 14 = 0x9E.
    const auto end = makeTransferEndMessage();
    // Note On, channel 15, note 127, velocity 127
    EXPECT_EQ (std::vector<juce::uint8> (end.getRawData(), end.getRawData() + end.getRawDataSize()),
               (std::vector<juce::uint8> { 0x9E, 0x7F, 0x7F }));
}

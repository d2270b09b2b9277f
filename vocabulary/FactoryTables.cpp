/*
 * Builds the per-mode message tables at compile time and answers lookups about them: what a
 * control sends, its default number, and the names and choices an editor can list. A mode selects
 * a message table through modeMessageTables, while its protocol selects between the Mackie and HUI
 * number lists. The lists work as pairs, one function turning an index into a stored number and
 * another into a label, so both must keep the same order. Two of the tables stay writable, and
 * lookups read their current contents. The last two functions compose MIDI messages for the unit.
 */
#include "FactoryTables.h"

namespace
{
// Narrows the three ints to the bytes of a MessageRecord, so the tables below can be written and
// computed with plain ints; arguments must fit 0-255.
constexpr MessageRecord record (int typeCode, int status, int number)
{
    return { static_cast<std::uint8_t> (typeCode), static_cast<std::uint8_t> (status),
             static_cast<std::uint8_t> (number) };
}

// Status 0x90 has a low nibble of 0, so these notes go out on channel 1.
constexpr MessageRecord note (int number)
{
    return record (9, 0x90, number);
}

// clang-format off
// Buttons 41-90 of the factory map, as (type code, status, number). Rows 41,
// 49, 50 and 51 carry a control-change status with a note type code; only the
// low nibble of the status is read, so they send note 0 on channel 1 like
// row 52.
constexpr MessageRecord factoryButtons41to90[50] = {
    /* 41 */ record (9, 0xB0, 0), note (50), note (48), note (49), note (46),
    /* 46 */ note (47), note (52), note (53), record (9, 0xB0, 0), record (9, 0xB0, 0),
    /* 51 */ record (9, 0xB0, 0), note (0), note (54), note (55), note (56),
    /* 56 */ note (57), note (58), note (59), note (60), note (61),
    /* 61 */ note (40), note (41), note (42), note (43), note (44),
    /* 66 */ note (45), note (74), note (75), note (76), note (77),
    /* 71 */ note (78), note (79), note (80), note (81), note (83),
    /* 76 */ note (91), note (86), note (92), note (88), note (89),
    /* 81 */ note (90), note (95), note (94), note (93), note (101),
    /* 86 */ note (96), note (98), note (100), note (99), note (97),
};
// clang-format on

constexpr MessageTable makeFactoryTable()
{
    // Starts with zeroed records; the steps below then fill indices 0-107 without a gap. Ids count
    // from 1 and records from 0, hence the "- 1" in each subscript.
    MessageTable table {};

    // Ids 1-40 send the note equal to their position: id 1 sends note 0, id 40 note 39.
    // mackieButtonNumber() relies on the same rule without reading a table.
    for (int id = 1; id <= 40; ++id)
        table[(size_t) id - 1] = note (id - 1);

    for (int id = 41; id <= 90; ++id)
        table[(size_t) id - 1] = factoryButtons41to90[id - 41];

    // The knobs send controllers 16-23 on channel 1: id 91 gives 16, id 98 gives 23.
    // functionValue() computes the same numbers for kindKnob, so the two must change together.
    for (int id = 91; id <= 98; ++id)
        table[(size_t) id - 1] = record (11, 0xB0, 16 + (id - 91));

    // Index 98 is id 99, the jog wheel, on controller 60; functionValue() returns the same number.
    table[98] = record (11, 0xB0, 60);

    // Faders are told apart by channel, not by number: id 100 gets status 0xE0 (channel 1), id 107
    // gets 0xE7 (channel 8). That is why their number stays 0.
    for (int id = 100; id <= 107; ++id)
        table[(size_t) id - 1] = record (14, 0xE0 + (id - 100), 0);

    // Index 107 is id 108, the master fader, which follows the eight faders on channel 9.
    table[107] = record (14, 0xE8, 0);
    return table;
}

// One replaced row of the factory map, used to write the Logic map as a list of differences.
struct Override
{
    // Control id counted from 1, not a table index; makeLogicTable() subtracts 1.
    int id;
    MessageRecord message;
};

// Where the Logic map differs from the factory map.
constexpr Override logicOverrides[] = {
    { 41, record (9, 0x00, 0) }, { 49, note (71) }, { 50, note (51) }, { 51, note (73) }, { 52, note (70) },
    { 62, note (42) },           { 63, note (44) }, { 64, note (41) }, { 65, note (43) }, { 67, note (79) },
    { 68, note (74) },           { 69, note (75) }, { 72, note (76) }, { 73, note (84) }, { 74, note (85) },
    { 75, note (89) },           { 79, note (87) }, { 80, note (88) },
};

// Copies the factory map and then overwrites the listed rows, so a change to the factory map also
// reaches the Logic rows that have no override. Id 62, for example, goes from note 41 to note 42.
constexpr MessageTable makeLogicTable()
{
    auto table = makeFactoryTable();

    for (const auto& o : logicOverrides)
        table[(size_t) o.id - 1] = o.message;

    return table;
}

// The rows carry number 0 because HUI numbers come from huiDefaultNumber() and not from this
// table. Rows 55-108 keep type code 0, and their zero status reads as channel 1.
constexpr MessageTable makeHuiTable()
{
    MessageTable table {};

    for (int id = 1; id <= 54; ++id)
        table[(size_t) id - 1] = record (9, 0x90, 0);

    return table;
}
} // namespace

//==============================================================================
constexpr MessageTable factoryMessageTable = makeFactoryTable();
// constinit has the table filled before any dynamic initialisation runs but leaves it writable. It
// is a separate copy, so writing here leaves factoryMessageTable intact as the source for a reset.
constinit MessageTable mcpMessageTable = makeFactoryTable();
constexpr MessageTable logicMessageTable = makeLogicTable();
constexpr MessageTable huiMessageTable = makeHuiTable();
constinit MessageTable userMessageTable {};

// The pointers are to const, so nothing can be written through this array, yet reads for modes 0
// and 3 see the current contents of the writable tables. The order must match the mode numbers.
constinit const MessageTable* const modeMessageTables[numEditableModes] = { &mcpMessageTable, &logicMessageTable,
                                                                            &huiMessageTable, &userMessageTable };

//==============================================================================
// clang-format off
constexpr TextTable noteNames = { {
    /*   0 */ " C(-1)", "C#(-1)", " D(-1)", "D#(-1)", " E(-1)", " F(-1)", "F#(-1)", " G(-1)",
    /*   8 */ "G#(-1)", " A(-1)", "A#(-1)", " B(-1)", " C(0)", "C#(0)", " D(0)", "D#(0)",
    /*  16 */ " E(0)", " F(0)", "F#(0)", " G(0)", "G#(0)", " A(0)", "A#(0)", " B(0)",
    /*  24 */ " C(1)", "C#(1)", " D(1)", "D#(1)", " E(1)", " F(1)", "F#(1)", " G(1)",
    /*  32 */ "G#(1)", " A(1)", "A#(1)", " B(1)", " C(2)", "C#(2)", " D(2)", "D#(2)",
    /*  40 */ " E(2)", " F(2)", "F#(2)", " G(2)", "G#(2)", " A(2)", "A#(2)", " B(2)",
    /*  48 */ " C(3)", "C#(3)", " D(3)", "D#(3)", " E(3)", " F(3)", "F#(3)", " G(3)",
    /*  56 */ "G#(3)", " A(3)", "A#(3)", " B(3)", " C(4)", "C#(4)", " D(4)", "D#(4)",
    /*  64 */ " E(4)", " F(4)", "F#(4)", " G(4)", "G#(4)", " A(4)", "A#(4)", " B(4)",
    /*  72 */ " C(5)", "C#(5)", " D(5)", "D#(5)", " E(5)", " F(5)", "F#(5)", " G(5)",
    /*  80 */ "G#(5)", " A(5)", "A#(5)", " B(5)", " C(6)", "C#(6)", " D(6)", "D#(6)",
    /*  88 */ " E(6)", " F(6)", "F#(6)", " G(6)", "G#(6)", " A(6)", "A#(6)", " B(6)",
    /*  96 */ " C(7)", "C#(7)", " D(7)", "D#(7)", " E(7)", " F(7)", "F#(7)", " G(7)",
    /* 104 */ "G#(7)", " A(7)", "A#(7)", " B(7)", " C(8)", "C#(8)", " D(8)", "D#(8)",
    /* 112 */ " E(8)", " F(8)", "F#(8)", " G(8)", "G#(8)", " A(8)", "A#(8)", " B(8)",
    /* 120 */ " C(9)", "C#(9)", " D(9)", "D#(9)", " E(9)", " F(9)", "F#(9)", " G(9)",
} };

// Indexed by controller number, with "--" for a number that has no name here. choiceText() shows
// these for a control whose type is control change.
constexpr TextTable controllerNames = { {
    /*   0 */ "Bank MSB*(GS)", "Modulation(GM)", "Breath", "--", "Foot Pedal", "Portamento Time(GM)", "Data Entry MSB(GM)", "Volume*(GM)",
    /*   8 */ "Balance(GM)", "--", "Pan(GM)", "Expression*(GM)", "--", "--", "--", "--",
    /*  16 */ "Gp Control #1", "Gp Control #2", "Gp Control #3", "Gp Control #4", "Gp Control #5", "Gp Control #6", "Gp Control #7", "Gp Control #8",
    /*  24 */ "--", "--", "--", "--", "--", "--", "--", "--",
    /*  32 */ "--", "--", "--", "--", "--", "--", "Data Entry LSB", "--",
    /*  40 */ "--", "--", "--", "--", "--", "--", "--", "--",
    /*  48 */ "--", "--", "--", "--", "--", "--", "--", "--",
    /*  56 */ "--", "--", "--", "--", "--", "--", "--", "--",
    /*  64 */ "Hold Pedal #1*(GM)", "Portamento(Gs)", "Sostenuto(Gs)", "Soft Pedal(Gs)", "Legato Pedal", "Hold Pedal #2", "Sound Variation", "Sound Timbre",
    /*  72 */ "Sound Release Time", "Sound Attack Time", "Sound Brightness", "Sound Control #6", "Sound Control #7", "Sound Control #8", "Sound Control #9", "Sound Control #10",
    /*  80 */ "GP Control #5", "GP Control #6", "GP Control #7", "GP Control #8", "Portamento Control(GS)", "--", "--", "--",
    /*  88 */ "--", "--", "--", "Reverb Level(GS)", "Tremolo Depth", "Chorus Level(GS)", "Celeste Depth", "Phaser Depth",
    /*  96 */ "Data Increment", "Data Decrement", "Non-RPN*Param LSB(GS)", "Non-RPN*Param MSB(GS)", "RPN*Parameter LSB(GM)", "RPN*Parameter MSB(GM)", "--", "--",
    /* 104 */ "--", "--", "--", "--", "--", "--", "--", "--",
    /* 112 */ "--", "--", "--", "--", "--", "--", "--", "--",
    /* 120 */ "All Sound Off*(GS)", "Reset All Contorllers(GM)", "Local On/Off", "All Notes Off*(GM)", "Omni Mode Off", "Omni Mode On", "Mono Mode On", "Poly Mode On",
} };

// Indexed by the note a button sends, not by its position on the unit: the factory map gives id 45
// note 46, so its label is "<<8". Numbers without a label hold an empty text.
constexpr TextTable mcpButtonLabels = { {
    /*   0 */ "REC.1", "REC.2", "REC.3", "REC.4", "REC.5", "REC.6", "REC.7", "REC.8",
    /*   8 */ "SOLO.1", "SOLO.2", "SOLO.3", "SOLO.4", "SOLO.5", "SOLO.6", "SOLO.7", "SOLO.8",
    /*  16 */ "MUTE.1", "MUTE.2", "MUTE.3", "MUTE.4", "MUTE.5", "MUTE.6", "MUTE.7", "MUTE.8",
    /*  24 */ "SEL.1", "SEL.2", "SEL.3", "SEL.4", "SEL.5", "SEL.6", "SEL.7", "SEL.8",
    /*  32 */ "Mon1", "Mon2", "Mon3", "Mon4", "Mon5", "Mon6", "Mon7", "Mon8",
    /*  40 */ "Page<<", "Page>>", "Pan", "Ins", "EQ", "FX-Send", "<<8", "8>>",
    /*  48 */ "1<", ">1", "Flip", "Edit", "Name/Value", "SMPTE/Beats", "F1", "F2",
    /*  56 */ "F3", "F4", "F5", "F6", "F7", "F8", "", "",
    /*  64 */ "", "", "", "", "", "", "Undo", "Redo",
    /*  72 */ "Save", "Revert", "Read", "Write", "Sends", "Project", "Mixer", "Motors",
    /*  80 */ "VSTi", "Master", "Solo", "Shift", "Trnspt<", "Trnspt>", "Loop", "Punch",
    /*  88 */ "Prev", "Add", "Next", "Rewind", "FastFwd", "Stop", "Play", "Record",
    /*  96 */ "Up", "Down", "Left", "Right", "Zoom", "Scrub", "User A", "User B",
    /* 104 */ "Touch.1", "Touch.2", "Touch.3", "Touch.4", "Touch.5", "Touch.6", "Touch.7", "Touch.8",
    /* 112 */ "Touch.M", "SMPTE LED", "Beats LED", "", "", "", "", "",
    /* 120 */ "", "", "", "", "", "", "", "",
} };

// Also indexed by note, so it has to be read together with the Logic overrides: id 62 sends note
// 42 there and is labelled "Pan/ Surround".
constexpr TextTable logicButtonLabels = { {
    /*   0 */ "REC.1", "REC.2", "REC.3", "REC.4", "REC.5", "REC.6", "REC.7", "REC.8",
    /*   8 */ "SOLO.1", "SOLO.2", "SOLO.3", "SOLO.4", "SOLO.5", "SOLO.6", "SOLO.7", "SOLO.8",
    /*  16 */ "MUTE.1", "MUTE.2", "MUTE.3", "MUTE.4", "MUTE.5", "MUTE.6", "MUTE.7", "MUTE.8",
    /*  24 */ "SEL.1", "SEL.2", "SEL.3", "SEL.4", "SEL.5", "SEL.6", "SEL.7", "SEL.8",
    /*  32 */ "Mon1", "Mon2", "Mon3", "Mon4", "Mon5", "Mon6", "Mon7", "Mon8",
    /*  40 */ "Track", "Send", "Pan/ Surround", "Plug-in", "EQ", "Inst.", "<<8", "8>>",
    /*  48 */ "1<", ">1", "Flip", "Global View", "Name/ Value", "SMPTE /Beats", "F1", "F2",
    /*  56 */ "F3", "F4", "F5", "F6", "F7", "F8", "MIDI Tracks", "Inputs",
    /*  64 */ "Audio Tracks", "Audio Inst", "Aux", "Busses", "Outputs", "User", "Shift", "Option",
    /*  72 */ "Ctrl", "Cmd/Alt", "Read /Off", "Write", "Trim", "Touch", "Latch", "Group",
    /*  80 */ "Save", "Undo", "Cancel", "Enter", "Marker", "Nudge", "Cycle", "Drop",
    /*  88 */ "Replace", "Click", "Solo", "Rewind", "FastFwd", "Stop", "Play", "Record",
    /*  96 */ "Up", "Down", "Left", "Right", "Zoom", "Scrub", "User B", "User A",
    /* 104 */ "Touch.1", "Touch.2", "Touch.3", "Touch.4", "Touch.5", "Touch.6", "Touch.7", "Touch.8",
    /* 112 */ "Touch.M", "", "", "", "", "", "", "",
    /* 120 */ "", "", "", "", "", "", "", "",
} };

// Indexed by HUI function number. The order is fixed by huiFunctionIndex(): 0-7 and 9-16 for
// faders, 9-16 for knobs, 8 and 17 for the master fader, 17 for the jog wheel, and 18 upwards for
// buttons. Some texts occur twice, such as "Left?" at 105 and 108, so a name does not identify a
// function; its number does.
constexpr TextTable huiFunctionNames = { {
    /*   0 */ "Vol.1", "Vol.2", "Vol.3", "Vol.4", "Vol.5", "Vol.6", "Vol.7", "Vol.8",
    /*   8 */ "Vol.M?", "Pan.1", "Pan.2", "Pan.3", "Pan.4", "Pan.5", "Pan.6", "Pan.7",
    /*  16 */ "Pan.8", "Tape Tspt?", "(nil)", "REC.1", "REC.2", "REC.3", "REC.4", "REC.5",
    /*  24 */ "REC.6", "REC.7", "REC.8", "SOLO.1", "SOLO.2", "SOLO.3", "SOLO.4", "SOLO.5",
    /*  32 */ "SOLO.6", "SOLO.7", "SOLO.8", "MUTE.1", "MUTE.2", "MUTE.3", "MUTE.4", "MUTE.5",
    /*  40 */ "MUTE.6", "MUTE.7", "MUTE.8", "SEL.1", "SEL.2", "SEL.3", "SEL.4", "SEL.5",
    /*  48 */ "SEL.6", "SEL.7", "SEL.8", "Mon1", "Mon2", "Mon3", "Mon4", "Mon5",
    /*  56 */ "Mon6", "Mon7", "Mon8", "(nil)", "Flip", "1<", ">1", "<<8",
    /*  64 */ "8>>", "Cmd", "Shift", "Ctrl", "Option", "(nil)", "(nil)", "Read?",
    /*  72 */ "Write?", "Touch?", "Latch?", "(nil)", "Off", "(nil)", "Default", "Pan",
    /*  80 */ "Plug-in", "Assign?", "Compare", "ByPass", "Mixer", "Send A", "Send B", "Send C",
    /*  88 */ "Send D", "Send E", "Edit", "In", "Out", "Punch", "<<", "Loop",
    /*  96 */ ">>", "Save", "Undo", "Enter", "Record", "Play", "Stop", "Scrub?",
    /* 104 */ "Up?", "Left?", "Zoom?", "Down?", "Left?", "Zoom?", "Right?", "Down?",
    /* 112 */ "Right?", "", "", "", "", "", "", "",
    /* 120 */ "", "", "", "", "", "", "", "",
} };

// clang-format on

constexpr TextTable programNames = []
{
    // The empty braces make 128 null pointers; the loop replaces them with empty literals, so a
    // reader of the table gets a valid C string at each index.
    TextTable names {};
    for (auto& name : names)
        name = "";
    return names;
}();

// Parallel to mackieFaderValues: entry 8, "Pan.1", belongs to controller 16.
constexpr std::array<const char*, 16> mackieFaderLabels = { "Vol.1", "Vol.2", "Vol.3", "Vol.4", "Vol.5", "Vol.6",
                                                            "Vol.7", "Vol.8", "Pan.1", "Pan.2", "Pan.3", "Pan.4",
                                                            "Pan.5", "Pan.6", "Pan.7", "Pan.8" };
constexpr std::array<const char*, 8> mackieKnobLabels = { "Pan.1", "Pan.2", "Pan.3", "Pan.4",
                                                          "Pan.5", "Pan.6", "Pan.7", "Pan.8" };
constexpr const char* mackieJogLabel = "Tape Tspt";
// Parallel to mackieMasterValues: "Vol.M" goes with 0 and "Tape Tspt" with 60.
constexpr std::array<const char*, 2> mackieMasterLabels = { "Vol.M", "Tape Tspt" };

//==============================================================================
namespace
{
// Returns a reference into the mode's table, so for modes 0 and 3 it shows later writes too. The
// range checks are jasserts, which are active in debug builds only; callers must pass a mode of
// 0-3 and an id of 1-108.
const MessageRecord& recordOf (int mode, int id) noexcept
{
    jassert (juce::isPositiveAndBelow (mode, numEditableModes));
    jassert (indexOfControl (id) >= 0);
    return (*modeMessageTables[mode])[(size_t) indexOfControl (id)];
}

// Gives an empty string for an index outside 0-127, which lets callers pass a stored number
// without checking it first.
juce::String textAt (const TextTable& table, int index)
{
    return juce::isPositiveAndBelow (index, 128) ? juce::String (table[(size_t) index]) : juce::String();
}

// Lengths of the function lists, indexed by kind.
constexpr int mackieFunctionCounts[numControlKinds] = { 128, 8, 1, 16, 2 };
// The 101 button entries stand for functions 18-118. They must reach past the choice list because
// huiDefaultNumber() hands out 111 and 112, which assignmentNameOf() has to find.
constexpr int huiFunctionCounts[numControlKinds] = { 101, 8, 1, 16, 2 };

// The editor's number list is shorter than the function list for HUI buttons:
// it covers functions 18-107 only.
constexpr int huiChoiceCounts[numControlKinds] = { 90, 8, 1, 16, 2 };

// The first eight entries are volume faders, whose pitch bend has no number of its own; the other
// eight reuse the knob controllers 16-23. With 0 occurring eight times, a search by value finds
// the first entry.
constexpr int mackieFaderValues[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 16, 17, 18, 19, 20, 21, 22, 23 };
constexpr int mackieMasterValues[2] = { 0, 60 };
// Function numbers in huiFunctionNames: 8 is "Vol.M?" and 17 is "Tape Tspt?".
constexpr int huiMasterValues[2] = { 8, 17 };

// Turns a type code into the names for the number list. For buttons the choice index 0-2 fits the
// array directly. Other kinds have no Note entry, so their index is moved up by one: control
// change 0 becomes 1, pitch bend 1 becomes 2, which is the table of empty texts. A type the kind
// does not offer counts as index 0, giving note names for a button and controller names otherwise.
const TextTable& nameTableOf (int kind, int typeCode)
{
    static const TextTable* const tables[] = { &noteNames, &controllerNames, &programNames, &programNames };
    const auto t = typeChoiceIndexOf (kind, typeCode);
    return *tables[kind == kindButton ? t : t + 1];
}
} // namespace

int tableTypeCodeOf (int mode, int id) noexcept
{
    return recordOf (mode, id).typeCode;
}

int tableChannelOf (int mode, int id) noexcept
{
    // The low nibble holds the channel minus 1, so status 0xE8 gives 9. An empty record gives
    // channel 1, so the channel alone does not show whether a control has a message.
    return (recordOf (mode, id).status & 0x0F) + 1;
}

int tableNumberOf (int mode, int id) noexcept
{
    return recordOf (mode, id).number;
}

// Positions count from 0. The first 40 buttons have fixed numbers in every mode, so the
// user-defined table is not consulted for them.
int mackieButtonNumber (int mode, int position) noexcept
{
    if (position < 40)
        return position;

    // Modes beyond the editable four fall through to mcpMessageTable, so this also works where
    // recordOf() has no table. Position 61 gives 42 in Logic, while the factory map holds 41
    // there.
    const auto& table =
        mode == modeLogic ? logicMessageTable : (mode == modeUserDefined ? userMessageTable : mcpMessageTable);
    return juce::isPositiveAndBelow (position, numControls) ? table[(size_t) position].number : 0;
}

// Button defaults begin at function 19, "REC.1", because 18 is "(nil)": position 0 gives 19 and
// position 87 gives 106. The last two positions leave the run and take 112 and 111. For the other
// kinds the position doubles as the index into the function list.
int huiDefaultNumber (int kind, int position) noexcept
{
    if (kind == kindButton)
    {
        if (position == 88)
            return 112;
        if (position == 89)
            return 111;
        return 19 + position;
    }

    return huiFunctionIndex (kind, position);
}

// HUI is decided first because its numbers are function numbers, not MIDI numbers. Mackie buttons
// then need the table lookup, since functionValue() would return the position itself: id 41 has
// position 40 but factory note 0. For the remaining kinds the function list starts with the
// defaults in position order.
int defaultNumber (int mode, int id) noexcept
{
    const auto position = positionOfControl (id);
    const auto kind = kindOfControl (id);

    if (isHuiProtocol (mode))
        return huiDefaultNumber (kind, position);

    if (kind == kindButton)
        return mackieButtonNumber (mode, position);

    return functionValue (mode, kind, position);
}

//==============================================================================
int functionCount (int mode, int kind) noexcept
{
    if (! juce::isPositiveAndBelow (kind, numControlKinds))
        return 0;

    return isHuiProtocol (mode) ? huiFunctionCounts[kind] : mackieFunctionCounts[kind];
}

// An index outside the list gives 0, which is also a real value, for instance for volume faders.
// Callers that must tell the two apart have to compare the index with functionCount().
int functionValue (int mode, int kind, int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, functionCount (mode, kind)))
        return 0;

    if (isHuiProtocol (mode))
        return huiFunctionIndex (kind, index);

    switch (kind)
    {
        case kindButton: return index;
        case kindKnob: return 16 + index;
        case kindJogWheel: return 60;
        case kindFader: return mackieFaderValues[index];
        case kindMasterFader: return mackieMasterValues[index];
        default: return 0;
    }
}

// Searches in list order, so where a value repeats the lowest index wins: 0 for a Mackie fader
// gives index 0, whichever fader it came from.
int functionIndexOf (int mode, int kind, int value) noexcept
{
    for (int i = 0; i < functionCount (mode, kind); ++i)
        if (functionValue (mode, kind, i) == value)
            return i;

    return -1;
}

// Mirrors the cases of functionValue(), so the same index yields a number there and its label
// here.
juce::String functionName (int mode, int kind, int index)
{
    if (! juce::isPositiveAndBelow (index, functionCount (mode, kind)))
        return {};

    if (isHuiProtocol (mode))
        return huiFunctionName (kind, index);

    switch (kind)
    {
        case kindButton: return buttonLabel (mode, index);
        case kindKnob: return knobLabel (mode, index);
        case kindJogWheel: return jogLabel();
        case kindFader: return faderLabel (mode, index);
        case kindMasterFader: return masterLabel (mode, index);
        default: return {};
    }
}

// Goes from the stored number to its list index and from there to the label: a Mackie fader with
// number 17 is found at index 9, which is named "Pan.2"; a HUI button with 19 is index 1, "REC.1".
juce::String assignmentNameOf (int mode, int kind, int value)
{
    const auto index = functionIndexOf (mode, kind, value);
    return index < 0 ? juce::String() : functionName (mode, kind, index);
}

juce::String noteName (int note)
{
    return textAt (noteNames, note);
}

// Passes modeProTools to functionCount() so that the HUI list lengths apply; the function takes no
// mode itself.
int huiFunctionIndex (int kind, int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, functionCount (modeProTools, kind)))
        return 0;

    switch (kind)
    {
        case kindButton: return 18 + index;
        case kindKnob: return 9 + index;
        case kindJogWheel: return 17;
        // Function 8 belongs to the master fader and is skipped: index 7 gives 7, index 8 gives 9
        // ("Pan.1") and index 15 gives 16.
        case kindFader: return index < 8 ? index : index + 1;
        case kindMasterFader: return huiMasterValues[index];
        default: return 0;
    }
}

// The index is checked here as well because huiFunctionIndex() answers 0 for a bad one, and 0
// would be named "Vol.1".
juce::String huiFunctionName (int kind, int index)
{
    if (! juce::isPositiveAndBelow (index, functionCount (modeProTools, kind)))
        return {};

    return textAt (huiFunctionNames, huiFunctionIndex (kind, index));
}

juce::String buttonLabel (int mode, int note)
{
    return textAt (mode == modeLogic ? logicButtonLabels : mcpButtonLabels, note);
}

// The unnamed mode parameter has no effect: the labels are the same in every mode. The same goes
// for faderLabel() and masterLabel().
juce::String knobLabel (int, int position)
{
    return juce::isPositiveAndBelow (position, 8) ? juce::String (mackieKnobLabels[(size_t) position]) : juce::String();
}

juce::String jogLabel()
{
    return mackieJogLabel;
}

juce::String faderLabel (int, int position)
{
    return juce::isPositiveAndBelow (position, 16) ? juce::String (mackieFaderLabels[(size_t) position])
                                                   : juce::String();
}

juce::String masterLabel (int, int position)
{
    return juce::isPositiveAndBelow (position, 2) ? juce::String (mackieMasterLabels[(size_t) position])
                                                  : juce::String();
}

//==============================================================================
int choiceCount (int mode, int kind) noexcept
{
    if (! juce::isPositiveAndBelow (kind, numControlKinds))
        return 0;

    // In the Mackie protocol the list offers every 7-bit number for each kind, unlike
    // functionCount(), which covers just the numbers with a function.
    return isHuiProtocol (mode) ? huiChoiceCounts[kind] : 128;
}

// A Mackie entry is its own number. In HUI the index is translated: button entry 0 is function 18
// and entry 89 is function 107.
int choiceValue (int mode, int kind, int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, choiceCount (mode, kind)))
        return 0;

    return isHuiProtocol (mode) ? huiFunctionIndex (kind, index) : index;
}

// Can fail for a valid HUI button number: 111 and 112 lie past the last entry, 107, and give -1.
int choiceIndexOf (int mode, int kind, int value) noexcept
{
    for (int i = 0; i < choiceCount (mode, kind); ++i)
        if (choiceValue (mode, kind, i) == value)
            return i;

    return -1;
}

// In HUI the type code is ignored and the function name stands alone.
juce::String choiceText (int mode, int kind, int index, int typeCode)
{
    if (! juce::isPositiveAndBelow (index, choiceCount (mode, kind)))
        return {};

    if (isHuiProtocol (mode))
        return textAt (huiFunctionNames, choiceValue (mode, kind, index));

    // For a button with type code 9, index 60 gives " C(4)" here, and the button label "F7" is
    // appended after two spaces. The label is added whatever the type, so a button sending
    // controller 7 in mode 0 reads "Volume*(GM)  REC.8".
    const auto name = textAt (nameTableOf (kind, typeCode), index);

    if (kind == kindButton)
        return name + "  " + buttonLabel (mode, index);

    return name;
}

juce::String choiceItemText (int mode, int kind, int index, int typeCode)
{
    const auto text = choiceText (mode, kind, index, typeCode);
    // The prefix is the number itself and so starts at 0, unlike the type and mode lists, which
    // count from 1.
    return isHuiProtocol (mode) ? text : juce::String (index) + ") " + text;
}

//==============================================================================
juce::MidiMessage makeModeSelectMessage (int productCode, int mode)
{
    // Data bytes between 0xF0 and 0xF7 must stay below 0x80, so the product code is split into two
    // 7-bit halves, high half first: 300 becomes 2 and 44. Bits above the fourteenth are dropped.
    // The mode is sent as its code from modeCodeOf(), so mode 2 goes out as 6.
    const juce::uint8 bytes[] = { 0xF0,
                                  0x1D,
                                  0x03,
                                  (juce::uint8) ((productCode >> 7) & 0x7F),
                                  (juce::uint8) (productCode % 128),
                                  0x00,
                                  (juce::uint8) modeCodeOf (mode),
                                  0x7F,
                                  0xF7 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes), 0.0);
}

juce::MidiMessage makeTransferEndMessage()
{
    // JUCE counts channels from 1, so the status byte is 0x9E. The cast picks the overload with an
    // integer velocity rather than the one taking a float from 0 to 1.
    return juce::MidiMessage::noteOn (15, 127, (juce::uint8) 127);
}

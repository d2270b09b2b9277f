/*
 * Pins down the free functions that translate between numbers, keys and display texts for modes,
 * controls and MIDI types. Most checks walk a table of expected rows, with SCOPED_TRACE or a
 * streamed message naming the row that failed. Input outside the tables is tested as well, because
 * these functions answer it with a fallback value or an empty text. The tests share no state, so
 * their order doesn't matter.
 */
#include "vocabulary/Vocabulary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST (Vocabulary, ModeTextsAndProtocols)
{
    struct Row
    {
        int mode;
        const char* key;
        const char* display;
        int protocol;
    };

    const Row rows[] = {
        { 0, "mackie", "MCP", 1 },
        { 1, "logic", "Logic", 1 },
        { 2, "pro-tools", "HUI", 2 },
        { 3, "user-defined", "User Defined (MCP)", 1 },
        { 4, "cubase", "Cubase", 1 },
        { 5, "samplitude", "Samplitude", 1 },
        { 6, "ableton-live", "Ableton Live", 1 },
        { 7, "reaper", "Reaper", 1 },
        { 8, "studio-one", "Studio One", 1 },
        { 9, "reason", "Reason", 1 },
        { 10, "bitwig", "Bitwig", 1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.key);
        EXPECT_EQ (modeKeyText (row.mode), row.key);
        EXPECT_EQ (modeDisplayName (row.mode), row.display);
        // Closes the round trip: the key that modeKeyText gives for a mode must parse back to that
        // same mode.
        EXPECT_EQ (parseModeKey (row.key), row.mode);
        EXPECT_EQ (protocolOf (row.mode), row.protocol);
        // Every row has protocol 1 or 2, so exactly one of the two predicates must hold for each
        // mode. Only mode 2 is expected to be HUI.
        EXPECT_EQ (isHuiProtocol (row.mode), row.protocol == 2);
        EXPECT_EQ (isMackieProtocol (row.mode), row.protocol == 1);
    }

    // 11 is the first number past the table and -1 lies below it; both ends must give an empty
    // text.
    EXPECT_EQ (modeKeyText (11), "");
    EXPECT_EQ (modeDisplayName (11), "");
    EXPECT_EQ (modeDisplayName (-1), "");
}

TEST (Vocabulary, UnknownKeysParseToZero)
{
    // Matching is exact: a capital, a leading space, a space for the hyphen or a shortened key is
    // enough to miss. The parsers report no error, so a caller sees only the fallback value.
    for (const auto* text : { "Mackie", " mackie", "", "Logic", "pro tools", "jog" })
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (parseModeKey (text), modeMackie);
        EXPECT_EQ (parseKindKey (text), kindButton);
        EXPECT_EQ (parseMidiTypeKey (text), midiNote);
    }

    EXPECT_EQ (parseKindKey ("master-fader"), kindMasterFader);
    EXPECT_EQ (parseKindKey ("jog-wheel"), kindJogWheel);
    EXPECT_EQ (parseMidiTypeKey ("pitch"), midiPitch);
}

TEST (Vocabulary, ModeCodesAndChoiceTexts)
{
    // Indexed by mode, so mode 2 has code 6. The loop runs to numEditableModes, and raising that
    // above four needs another entry here, or the read passes the end of the array.
    const int codes[] = { 1, 3, 6, 7 };

    for (int mode = 0; mode < numEditableModes; ++mode)
        EXPECT_EQ (modeCodeOf (mode), codes[mode]);

    // The number shown is the mode plus one, followed by its display name.
    EXPECT_EQ (modeChoiceText (0), "1) MCP");
    EXPECT_EQ (modeChoiceText (3), "4) User Defined (MCP)");
}

TEST (Vocabulary, ControlIdsKindsAndPositions)
{
    struct Row
    {
        int id;
        int index;
        int kind;
        int position;
    };

    // Valid ids run from 1 to 108 and the index is the id minus one. The position counts from 0
    // within a kind: id 98 has index 97 and is the eighth knob, position 7. The rows take the
    // edges of the ranges and ids outside them.
    const Row rows[] = {
        { 0, -1, kindButton, -1 },   { 1, 0, kindButton, 0 },    { 90, 89, kindButton, 89 },
        { 91, 90, kindKnob, 0 },     { 98, 97, kindKnob, 7 },    { 99, 98, kindJogWheel, 0 },
        { 100, 99, kindFader, 0 },   { 107, 106, kindFader, 7 }, { 108, 107, kindMasterFader, 0 },
        { 109, -1, kindButton, -1 }, { -5, -1, kindButton, -1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_EQ (indexOfControl (row.id), row.index);
        EXPECT_EQ (kindOfControl (row.id), row.kind);
        EXPECT_EQ (positionOfControl (row.id), row.position);

        // An id outside the range still reports kindButton, so the kind alone can't tell a button.
        // For id 0 the kind matches but isButtonControl must be false.
        const auto valid = row.index >= 0;
        EXPECT_EQ (isButtonControl (row.id), valid && row.kind == kindButton);
        EXPECT_EQ (isKnobControl (row.id), valid && row.kind == kindKnob);
        EXPECT_EQ (isJogControl (row.id), valid && row.kind == kindJogWheel);
        EXPECT_EQ (isFaderControl (row.id), valid && row.kind == kindFader);
        EXPECT_EQ (isMasterControl (row.id), valid && row.kind == kindMasterFader);
    }

    // The rows above test only the edges; this counts the kind of every id in between.
    int counts[numControlKinds] {};
    for (int id = 1; id <= numControls; ++id)
        ++counts[kindOfControl (id)];

    EXPECT_EQ (counts[kindButton], 90);
    EXPECT_EQ (counts[kindKnob], 8);
    EXPECT_EQ (counts[kindJogWheel], 1);
    EXPECT_EQ (counts[kindFader], 8);
    EXPECT_EQ (counts[kindMasterFader], 1);

    EXPECT_EQ (kindKeyText (kindJogWheel), "jog-wheel");
    EXPECT_EQ (kindKeyText (kindMasterFader), "master-fader");
    EXPECT_EQ (kindKeyText (5), "");
}

TEST (Vocabulary, TypeCodesAndKeyTexts)
{
    EXPECT_EQ (typeCodeOf (midiNote), 9);
    EXPECT_EQ (typeCodeOf (midiCc), 11);
    EXPECT_EQ (typeCodeOf (midiPitch), 14);

    struct Row
    {
        int code;
        const char* keyText;
        int midiType;
    };

    // A code without key text (0 = no message) reads as "cc" when a mapping
    // is filled from a table. A program change is "program", so that it
    // survives a mapping file.
    const Row rows[] = { { 9, "note", 0 },     { 11, "cc", 1 }, { 14, "pitch", 2 },
                         { 12, "program", 3 }, { 0, "cc", 9 },  { 15, "cc", 9 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.code);
        // The two lookups differ for a code that is none of the four types: the key text falls
        // back to "cc", while the type becomes 9, which has no key text.
        EXPECT_EQ (typeKeyTextOfCode (row.code), row.keyText);
        EXPECT_EQ (midiTypeOfCode (row.code), row.midiType);
    }

    EXPECT_EQ (parseMidiTypeKey ("program"), midiProgram);
    EXPECT_EQ (typeCodeOf (midiProgram), 12);
    EXPECT_EQ (midiTypeKeyText (9), "");
}

TEST (Vocabulary, TypesAKindCanSend)
{
    const std::pair<int, std::vector<int>> rows[] = {
        { kindButton, { 9, 11, 12 } }, { kindKnob, { 11, 14 } },        { kindJogWheel, { 11, 14 } },
        { kindFader, { 11, 14 } },     { kindMasterFader, { 11, 14 } },
    };

    // Codes 0 and 15 are in no row, so they must be refused for every kind.
    for (const auto& [kind, codes] : rows)
        for (int code : { 0, 9, 11, 12, 14, 15 })
            EXPECT_EQ (kindCanSend (kind, code), std::find (codes.begin(), codes.end(), code) != codes.end())
                << "kind " << kind << ", code " << code;
}

TEST (Vocabulary, TypeChoicesPerKind)
{
    EXPECT_EQ (typeChoiceCount (kindButton), 3);
    EXPECT_EQ (typeChoiceCount (kindFader), 2);

    EXPECT_EQ (typeChoiceText (kindButton, 0), "1) Note");
    EXPECT_EQ (typeChoiceText (kindButton, 1), "2) CC");
    EXPECT_EQ (typeChoiceText (kindButton, 2), "3) Program");
    EXPECT_EQ (typeChoiceText (kindButton, 3), "");
    EXPECT_EQ (typeChoiceText (kindKnob, 0), "1) CC");
    EXPECT_EQ (typeChoiceText (kindKnob, 1), "2) Pitch");
    EXPECT_EQ (typeChoiceText (kindKnob, 2), "");

    EXPECT_EQ (typeCodeOfChoice (kindButton, 2), 12);
    EXPECT_EQ (typeCodeOfChoice (kindMasterFader, 1), 14);

    EXPECT_EQ (typeChoiceIndexOf (kindButton, 12), 2);
    // A code the kind can't send selects the first choice: buttons have no pitch, so 14 gives 0.
    EXPECT_EQ (typeChoiceIndexOf (kindButton, 14), 0);
    EXPECT_EQ (typeChoiceIndexOf (kindFader, 14), 1);
    EXPECT_EQ (typeChoiceIndexOf (kindFader, 9), 0);
    EXPECT_EQ (typeChoiceIndexOf (kindJogWheel, 11), 0);
}

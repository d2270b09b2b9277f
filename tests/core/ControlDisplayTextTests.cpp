#include "model/MappingDocument.h"
#include "vocabulary/ControlDisplayText.h"

#include <gtest/gtest.h>

namespace
{
class ControlDisplayText : public testing::Test
{
protected:
    // The tables as the editor has them after start-up.
    void SetUp() override
    {
        for (int mode = 0; mode < numEditableModes; ++mode)
            createMapping (mode);
    }

    void TearDown() override { SetUp(); }

    static juce::String textOf (int mode, int id, int documentValue = 0)
    {
        return controlDisplayText (mode, id, kindOfControl (id), documentValue);
    }
};
} // namespace

TEST_F (ControlDisplayText, FactoryModesShowEachKind)
{
    struct Row
    {
        int mode, id;
        const char* text;
    };

    const Row rows[] = {
        // Mackie: note names with their leading blank, CC, pitch bend by channel
        { 0, 1, " C(-1)" },
        { 0, 2, "C#(-1)" },
        { 0, 41, " C(-1)" },
        { 0, 42, " D(3)" },
        { 0, 91, "CC16" },
        { 0, 99, "CC60" },
        { 0, 100, "PB.1" },
        { 0, 104, "PB.5" },
        { 0, 108, "PB.9" },
        // Logic: notes are named after their Logic function, the rest as in Mackie
        { 1, 1, "REC.1" },
        { 1, 41, "REC.1" },
        { 1, 42, "Flip" },
        { 1, 49, "Option" },
        { 1, 62, "Pan/ Surround" },
        { 1, 91, "CC16" },
        { 1, 108, "PB.9" },
        // User-defined starts from the factory messages
        { 3, 1, " C(-1)" },
        { 3, 90, "C#(7)" },
        { 3, 98, "CC23" },
        { 3, 107, "PB.8" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (textOf (row.mode, row.id), row.text) << row.mode << "/" << row.id;
}

TEST_F (ControlDisplayText, HuiButtonsFollowTheDocumentOtherKindsAreFixed)
{
    EXPECT_EQ (textOf (2, 1, 19), "REC.1");
    EXPECT_EQ (textOf (2, 89, 112), "Right?");
    EXPECT_EQ (textOf (2, 5, 60), "Flip");
    EXPECT_EQ (textOf (2, 5, 5), ""); // not in the button list

    // Knobs, the jog wheel and the faders ignore the document's value.
    for (int value : { 0, 50, 127 })
    {
        EXPECT_EQ (textOf (2, 91, value), "Pan.1");
        EXPECT_EQ (textOf (2, 98, value), "Pan.8");
        EXPECT_EQ (textOf (2, 99, value), "Tape Tspt?");
        EXPECT_EQ (textOf (2, 100, value), "Vol.1");
        EXPECT_EQ (textOf (2, 107, value), "Vol.8");
        EXPECT_EQ (textOf (2, 108, value), "Vol.M?");
    }
}

TEST_F (ControlDisplayText, UserEditsShowThroughTheUserTable)
{
    auto& row = userMessageTable[4]; // control 5

    row = { 11, 0xB3, 7 };
    EXPECT_EQ (textOf (3, 5), "CC7");

    row = { 12, 0xC0, 42 };
    EXPECT_EQ (textOf (3, 5), "PC42");

    row = { 14, 0xEF, 0 };
    EXPECT_EQ (textOf (3, 5), "PB.16");

    row = { 0, 0, 0 };
    EXPECT_EQ (textOf (3, 5), "eMidiType");

    // Other modes keep their own tables.
    EXPECT_EQ (textOf (0, 5), " E(-1)");
}

TEST_F (ControlDisplayText, ControlsWithoutARowShowNothing)
{
    for (int mode = 0; mode < numEditableModes; ++mode)
    {
        EXPECT_EQ (controlDisplayText (mode, 0, kindButton, 0), "");
        EXPECT_EQ (controlDisplayText (mode, 109, kindButton, 19), "");
    }

    EXPECT_EQ (controlDisplayText (4, 1, kindButton, 0), "");
}

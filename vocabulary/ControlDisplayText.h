#pragma once

#include "FactoryTables.h"

/*  What a control's widget shows: the message the control sends in a mode, or
    the DAW function it stands for.

    In the HUI mode the text is the function name of the control's number; HUI
    buttons take that number from the mapping (documentValue), every other
    kind has a fixed one. In the Logic mode a note is named after its Logic
    function. Otherwise the text follows the mode's message table: a note name
    such as " C(4)", CC16, PC5 or PB.1 (pitch bend names its channel).

    mode is the device model's current mode, id the control's id, kind the
    widget's kind. Returns the empty text for an id outside 1-108 or a mode
    without tables. Message thread only (it reads the writable mode tables).
*/
juce::String controlDisplayText (int mode, int id, int kind, int documentValue);

/** What the editor's three boxes offer and show for a control in a mode. */
struct ControlEditorChoices
{
    struct Box
    {
        juce::StringArray items;

        /** What each item stands for: a channel, a type code or a number. */
        juce::Array<int> values;

        /** -1 when the box shows no selection. */
        int selectedIndex = -1;

        bool enabled = false;

        /** The value of the selected item; 0 when nothing is selected. */
        int selectedValue() const { return values[selectedIndex]; }
    };

    Box channel, type, number;
};

/** The channel box (16 channels), the type box (the control's own type list)
    and the number box (the mode's choices for the kind, named after the
    control's type) for a control. In the Mackie protocol the selections
    follow the mode's table, in HUI a button's number box follows the
    mapping's number and nothing else is selected; only the user-defined mode
    can be edited. Arguments as for controlDisplayText(). Without item texts
    (withItemTexts false) the boxes carry their values and selections only,
    which is all that a check of what they select needs; the texts of a
    number box are 128 composed strings.
*/
ControlEditorChoices controlEditorChoices (int mode, int id, int kind, int documentValue, bool withItemTexts = true);

/** The caption over the number box: "Function" in the modes that name DAW
    functions (Logic and HUI), "Message" in the others.
*/
juce::String numberCaptionOf (int mode);

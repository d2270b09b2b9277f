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

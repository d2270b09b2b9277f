#pragma once

#include "vocabulary/FactoryTables.h"

#include <juce_data_structures/juce_data_structures.h>

/*  A mapping document says, for one control mode, which message each of the
    unit's 108 controls sends. It is a juce::ValueTree:

        map (mode, name)
          controls
            control (id, kind, type, chan, value) x 108

    and the device model keeps one per editable mode under a "modes" node
    (property "current"). Properties are written in the order above the first
    time, because that order is the attribute order of a mapping file.

    All operations run on the message thread and use no undo manager.
    applyFactoryMessages() also rewrites the process-wide Mackie and user
    message tables.
*/
namespace MappingIds
{
inline const juce::Identifier modes { "modes" };
inline const juce::Identifier current { "current" };
inline const juce::Identifier map { "map" };
inline const juce::Identifier mode { "mode" };
inline const juce::Identifier name { "name" };
inline const juce::Identifier controls { "controls" };
inline const juce::Identifier control { "control" };
inline const juce::Identifier id { "id" };
inline const juce::Identifier kind { "kind" };
inline const juce::Identifier type { "type" };
inline const juce::Identifier chan { "chan" };
inline const juce::Identifier value { "value" };
} // namespace MappingIds

/** A complete mapping for the mode, filled with its factory messages. */
juce::ValueTree createMapping (int mode);

/** Makes the map a "mackie" mapping of 108 default controls (note 0 on
    channel 1), creating or emptying its "controls" node.
*/
void initialiseControls (juce::ValueTree& map);

/** Resets every control to the factory message of the map's mode.

    In the Mackie protocol this first copies the factory table into the Mackie
    table and, for a user-defined map only, into the user table, so that the
    user table always says what the user-defined mapping says. Controls whose
    id is missing or outside 1-108 are left as they are, and so is a map whose
    mode has no factory tables.
*/
void applyFactoryMessages (juce::ValueTree& map);

/** The "mode" property parsed as a key text; 0 ("mackie") when missing or unknown. */
eControlMode getMappingMode (const juce::ValueTree& map);

/** Child index of the map's "controls"; an invalid tree when there is none. */
juce::ValueTree getControlAt (const juce::ValueTree& map, int index);

/** The first control whose "id" equals id (a text "5" in a loaded file
    equals 5); an invalid tree when there is none.
*/
juce::ValueTree findControl (const juce::ValueTree& map, int id);

/** The "id" property as an int; 0 when missing. */
int idOfControl (const juce::ValueTree& control);

/** Splits the controls by kind, each array sorted by id. A "kind" that is no
    key text counts as a button.
*/
void groupControlsByKind (const juce::ValueTree& map,
                          juce::Array<juce::ValueTree>& buttons,
                          juce::Array<juce::ValueTree>& knobs,
                          juce::Array<juce::ValueTree>& jogWheels,
                          juce::Array<juce::ValueTree>& faders,
                          juce::Array<juce::ValueTree>& masterFaders);

/** a's id minus b's id: the sort order of controls. */
int compareById (const juce::ValueTree& a, const juce::ValueTree& b);

//==============================================================================
// The edits the editor's three boxes make. Only controls of the user-defined
// mapping can be edited; each edit writes the control's property and its
// record in the user table together, because the screen shows the table, the
// file keeps the property and the unit gets both. An edit of another mapping,
// of a control without an id 1-108, or with a value the control cannot take
// changes nothing and gives false.

/** 9, 11 or 12 for a button; 11 or 14 for every other kind. */
bool setControlMessageType (juce::ValueTree control, int typeCode);

/** A channel 1-16. */
bool setControlChannel (juce::ValueTree control, int channel);

/** A note, controller or program number 0-127. */
bool setControlNumber (juce::ValueTree control, int number);

#pragma once

#include <juce_data_structures/juce_data_structures.h>

/*  The mappings the editor keeps between runs: at the end of a run the device
    model stores its "modes" tree (the four mapping documents and, in the
    property "current", the mode the user was in) as one XML value of the
    settings file, and the next run reads it back through readSavedModes().

    Each saved document is checked by the same rules as a mapping file that
    the user loads, because the settings file is as much outside input as any
    file: a document the unit could not take as the screen would show it must
    never reach the screen or the unit.

    Reads only what it is given; called on any thread.
*/

/** Reads a stored "modes" element into a "modes" tree of the four documents in
    mode order, with "current" set. Refuses, with the reason, anything but a
    "modes" element holding exactly one document of each of the four modes,
    each of which readMappingDocument() takes, and a "current" that names one
    of them; the tree is left as it was then.
*/
juce::Result readSavedModes (const juce::XmlElement& xml, juce::ValueTree& modes);

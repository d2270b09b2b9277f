#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace varo
{
/** The layout the upgrader's two small choosers share: the box across the
    middle, "Cancel" at the bottom right and "OK" to its left.
*/
inline void layOutChooser (juce::Component& chooser, juce::ComboBox& box, juce::Button& ok, juce::Button& cancel)
{
    box.setBounds (8, chooser.getHeight() / 2 - 24, chooser.getWidth() - 16, 24);

    auto strip = chooser.getLocalBounds().removeFromBottom (30).translated (-10, -10);
    cancel.setBounds (strip.removeFromRight (100));
    ok.setBounds (strip.removeFromRight (100));
}

/** Ends the modal dialog the chooser sits in with this result. */
inline void endChooser (juce::Component& chooser, int result)
{
    if (auto* window = chooser.findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}
} // namespace varo

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of every caption on the surface picture: 15 pixels, regular,
    centred, black on nothing, not editable.
*/
inline void styleSurfaceLabel (juce::Label& label)
{
    label.setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

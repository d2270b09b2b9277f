#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  How the editor screen draws its controls: keys and command buttons with a
    compact font that fits note names such as "C#(-1)" into a 51-pixel key
    and "Firmware Upgrade" into its button, knobs and the jog
    wheel as round controls inside their click areas, and a dark text on the
    selected control's light colour. The controls' own colours stay theirs.
    Message thread only.
*/
class SurfaceLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SurfaceLookAndFeel();

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
};

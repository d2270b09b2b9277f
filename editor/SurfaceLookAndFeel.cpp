/*
 * Draws knobs and jog wheels as discs and leaves other buttons to LookAndFeel_V4, choosing by the
 * kind that a MappableButton reports. The fill derives from the colour passed in, and the rim,
 * pointer and dimple share one brighter shade of it.
 */
#include "SurfaceLookAndFeel.h"

#include "MappableButton.h"
#include "vocabulary/Vocabulary.h"

SurfaceLookAndFeel::SurfaceLookAndFeel()
{
    // The selected control's colour is light: its text must be dark.
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff10162e));
}

juce::Font SurfaceLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Six tenths of the height, at most 13: a 25-pixel key gets 13 rather than 15, a 20-pixel one
    // gets 12.
    return juce::Font (juce::jmin (13.0f, (float) buttonHeight * 0.6f));
}

void SurfaceLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour& backgroundColour,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    const auto* control = dynamic_cast<MappableButton*> (&button);
    const auto kind = control != nullptr ? control->getKind() : (int) kindButton;

    if (kind != kindKnob && kind != kindJogWheel)
    {
        juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                                    shouldDrawButtonAsDown);
        return;
    }

    const auto colour = backgroundColour.withMultipliedBrightness (
        shouldDrawButtonAsDown ? 0.8f : (shouldDrawButtonAsHighlighted ? 1.3f : 1.0f));
    const auto area = button.getLocalBounds().toFloat().reduced (1.0f);
    // A 51 by 25 knob leaves 49 by 23 inside the margin, so its disc is 23 across, centred.
    const auto diameter = juce::jmin (area.getWidth(), area.getHeight());
    const auto round = juce::Rectangle<float> (diameter, diameter).withCentre (area.getCentre());
    const auto rim = colour.brighter (0.5f);

    g.setColour (colour);
    g.fillEllipse (round);
    g.setColour (rim);
    g.drawEllipse (round.reduced (1.0f), kind == kindJogWheel ? 2.0f : 1.5f);

    // The dimple has a fixed offset, about 28 pixels from the centre, and a radius of 7, so it
    // fits only inside a disc of about 71 pixels or more.
    if (kind == kindJogWheel)
    {
        // The finger dimple.
        g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (round.getCentre().translated (20.0f, -20.0f)));
    }
    else
    {
        // The pointer of a rotary knob, at twelve o'clock.
        const auto centre = round.getCentre();
        g.drawLine (centre.x, centre.y - diameter * 0.1f, centre.x, round.getY() + 3.0f, 2.0f);
    }
}

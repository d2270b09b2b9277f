#pragma once

#include "MappableButton.h"

/*  The channel strip area of the surface picture: per strip a knob with its
    caption, the knob's push switch with its caption, the REC, SOLO, MUTE and
    SEL keys, a fader and the strip number (controls 1-40, 91-98, 100-107),
    at fixed positions. It binds its buttons to the current mapping; clicks
    are the editor screen's, which listens to every button.
    Message thread only.
*/
class MixerSection : public juce::Component, public juce::Button::Listener
{
public:
    MixerSection();
    ~MixerSection() override;

    /** Binds every button to its control in the device model's current mapping. */
    void bindControls();

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    static constexpr int numStrips = 8;

    /** The parts of strip s (1-8). */
    struct Strip
    {
        std::unique_ptr<MappableButton> knob, push, rec, solo, mute, select, fader;
        std::unique_ptr<juce::Label> knobLabel, pushLabel, numberLabel;
    };

    Strip& getStrip (int s) { return strips[(size_t) s - 1]; }

private:
    std::array<Strip, numStrips> strips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerSection)
};

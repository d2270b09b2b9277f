#pragma once

#include "MappableButton.h"

/*  The transport and function area of the surface picture: the 50 keys of
    controls 41-90, the jog wheel (99) with its caption and the master fader
    (108), at fixed positions. It binds its buttons to the current mapping;
    clicks are the editor screen's, which listens to every button.
    Message thread only.
*/
class ControlSection : public juce::Component, public juce::Button::Listener
{
public:
    ControlSection();
    ~ControlSection() override;

    /** Binds every button to its control in the device model's current mapping. */
    void bindControls();

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    static constexpr int numKeys = 50;

    MappableButton& getKey (int key) { return *keys[(size_t) key - 1]; }
    MappableButton& getJogWheelButton() { return *jogWheelButton; }
    MappableButton& getMasterFaderButton() { return *masterFaderButton; }
    juce::Label& getJogLabel() { return *jogLabel; }

private:
    std::array<std::unique_ptr<MappableButton>, numKeys> keys;
    std::unique_ptr<MappableButton> jogWheelButton;
    std::unique_ptr<juce::Label> jogLabel;
    std::unique_ptr<MappableButton> masterFaderButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlSection)
};

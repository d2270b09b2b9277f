#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The content of the "Select your device" dialog: the MIDI outputs that may
    lead to a unit, the one chosen before preselected. "Connect" stores the
    choice in selectedDeviceName and ends the dialog with 1 when the name is a
    unit's; "Cancel" closes it with 0. The editor screen creates one for each
    opening, runs it modally and reads chosenDeviceName afterwards. With no
    unit in the list it says so and what to check, and Connect looks again.
    Message thread only.
*/
class DeviceSelectComponent : public juce::Component, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    DeviceSelectComponent();
    ~DeviceSelectComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** The port the user picked. */
    juce::String chosenDeviceName;

    juce::ComboBox& getDeviceBox() noexcept { return deviceBox; }
    juce::TextButton& getConnectButton() noexcept { return connectButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::Label& getHint() noexcept { return hint; }

    /** What the dialog says while no unit is listed. */
    static const char* const noUnitText;

private:
    /** Fills the list with the unit ports there are now, the one chosen
        before selected, and shows the hint when there is none.
    */
    void fillList();

    juce::Label hint;
    juce::ComboBox deviceBox;
    juce::TextButton cancelButton;
    juce::TextButton connectButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSelectComponent)
};

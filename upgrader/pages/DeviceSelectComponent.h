#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace varo
{
/*  The upgrader's port chooser ("Choose Your Varo Device"): the port names
    it is given (the MIDI inputs, or those a step may go on with), the first
    one chosen. "OK" ends the dialog with 1, "Cancel" closes it
    with 0 after a short pause. The page reads selectedPortName afterwards.
    Message thread only.
*/
class DeviceSelectComponent : public juce::Component, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    explicit DeviceSelectComponent (const juce::StringArray& portNames = listPortNames());
    ~DeviceSelectComponent() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    juce::String selectedPortName;

    /** The MIDI inputs it offers: no repeats, no empty names. */
    static juce::StringArray listPortNames();

    juce::ComboBox& getPortBox() noexcept { return portBox; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    juce::ComboBox portBox;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton okButton { "OK" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSelectComponent)
};
} // namespace varo

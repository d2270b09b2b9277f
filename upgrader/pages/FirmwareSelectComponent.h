#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace varo
{
/*  The version chooser ("Firmware Version"): one item per catalogue entry,
    "name vVERSION", the first chosen. "OK" ends the dialog with 1, "Cancel"
    with 0. Message thread only.
*/
class FirmwareSelectComponent : public juce::Component, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    /** The catalogue's entries, and the server they come from. */
    FirmwareSelectComponent (const juce::ValueTree& catalogue, const juce::URL& baseUrl);
    ~FirmwareSelectComponent() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override {}

    /** The image address of the chosen entry; an empty URL when none is chosen. */
    juce::URL getSelectedFirmwareUrl() const;

    juce::ComboBox& getVersionBox() noexcept { return versionBox; }
    juce::TextButton& getOkButton() noexcept { return okButton; }

private:
    juce::ComboBox versionBox;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton okButton { "OK" };
    juce::ValueTree catalogue;
    juce::URL baseUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareSelectComponent)
};
} // namespace varo

/*
 * Offers port names in a combo box and keeps the chosen one as plain text in selectedPortName. The
 * text is set at construction and again on each change, so the caller can read it once the dialog
 * has ended.
 */
#include "DeviceSelectComponent.h"

#include "ChooserLayout.h"
#include "platform/MidiPorts.h"

namespace varo
{
juce::StringArray DeviceSelectComponent::listPortNames()
{
    auto names = ordo::midiPorts().getInputNames();
    // Units that show the same name become one item; names that differ only in case stay apart.
    names.removeDuplicates (false);
    names.removeEmptyStrings();
    return names;
}

DeviceSelectComponent::DeviceSelectComponent (const juce::StringArray& portNames)
{
    portBox.addItemList (portNames, 1);
    // No notification is sent, so the next line copies the first choice itself.
    portBox.setSelectedItemIndex (0, juce::dontSendNotification);
    selectedPortName = portBox.getText();

    for (auto* button : { &cancelButton, &okButton })
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }

    addAndMakeVisible (portBox);
    portBox.addListener (this);
    setSize (300, 200);
}

DeviceSelectComponent::~DeviceSelectComponent() = default;

void DeviceSelectComponent::resized()
{
    layOutChooser (*this, portBox, okButton, cancelButton);
}

void DeviceSelectComponent::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        endChooser (*this, 1);
    }
    else if (button == &cancelButton)
    {
        juce::Thread::sleep (300);
        endChooser (*this, 0);
    }
}

void DeviceSelectComponent::comboBoxChanged (juce::ComboBox*)
{
    selectedPortName = portBox.getText();
}
} // namespace varo

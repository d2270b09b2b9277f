#include "DeviceSelectComponent.h"

#include "model/MiraProX.h"

DeviceSelectComponent::DeviceSelectComponent()
{
    setName ("DeviceSelectComponent");

    addAndMakeVisible (connectButton);
    connectButton.setButtonText (TRANS ("Connect"));
    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText (TRANS ("Cancel"));
    addAndMakeVisible (deviceBox);

    // Read anew each time: units come and go.
    deviceBox.addItemList (listUnitPorts(), 1);

    chosenDeviceName = selectedDeviceName;

    auto index = 0;
    for (int i = 0; i < deviceBox.getNumItems(); ++i)
    {
        if (deviceBox.getItemText (i) == selectedDeviceName)
        {
            index = i;
            break;
        }
    }

    deviceBox.setSelectedItemIndex (index, juce::dontSendNotification);

    connectButton.addListener (this);
    cancelButton.addListener (this);
    deviceBox.addListener (this);

    setSize (300, 200);
}

DeviceSelectComponent::~DeviceSelectComponent() = default;

void DeviceSelectComponent::paint (juce::Graphics&) {}

void DeviceSelectComponent::resized()
{
    deviceBox.setBounds (8, getHeight() / 2 - 24, getWidth() - 16, 24);

    auto strip = getLocalBounds().removeFromBottom (30).translated (-10, -10);
    cancelButton.setBounds (strip.removeFromRight (100));
    connectButton.setBounds (strip.removeFromRight (100));
}

void DeviceSelectComponent::buttonClicked (juce::Button* button)
{
    auto* dialog = findParentComponentOfClass<juce::DialogWindow>();

    if (button == &cancelButton)
    {
        if (dialog != nullptr)
            dialog->closeButtonPressed();
        return;
    }

    if (button == &connectButton)
    {
        chosenDeviceName = deviceBox.getText();
        selectedDeviceName = chosenDeviceName;

        if (isUnitPortName (chosenDeviceName) && dialog != nullptr)
            dialog->exitModalState (1);
    }
}

void DeviceSelectComponent::comboBoxChanged (juce::ComboBox*)
{
    chosenDeviceName = deviceBox.getText();
}

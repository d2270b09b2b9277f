/*
 * Lists the unit ports, keeps the user's pick in chosenDeviceName and ends the modal dialog.
 * fillList builds the list at construction and again when Connect is pressed while it is empty.
 * selectedDeviceName carries the choice from one dialog to the next: it decides the preselection,
 * and here only Connect writes it.
 */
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
    deviceBox.setTextWhenNothingSelected (TRANS ("No unit found"));
    deviceBox.setTextWhenNoChoicesAvailable (TRANS ("No unit found"));

    addChildComponent (hint);
    hint.setText (TRANS (noUnitText), juce::dontSendNotification);
    hint.setJustificationType (juce::Justification::topLeft);
    hint.setFont (juce::Font (13.0f));
    // Keeps the letters at full width, so long text wraps instead of being squeezed.
    hint.setMinimumHorizontalScale (1.0f);

    chosenDeviceName = selectedDeviceName;
    fillList();

    connectButton.addListener (this);
    cancelButton.addListener (this);
    deviceBox.addListener (this);

    setSize (300, 200);
}

DeviceSelectComponent::~DeviceSelectComponent() = default;

const char* const DeviceSelectComponent::noUnitText =
    "No unit was found. Check that it is switched on and that its USB cable goes straight into the computer, "
    "that no other program is using its MIDI port, and what \"ordo ports\" lists; then click Connect to look again.";

void DeviceSelectComponent::fillList()
{
    // Read anew each time: units come and go.
    deviceBox.clear (juce::dontSendNotification);
    // Ids start at 1 because a ComboBox reserves 0 for no selection.
    deviceBox.addItemList (listUnitPorts(), 1);

    // Falls back to the first port when the earlier one is gone; on an empty list index 0 selects
    // nothing.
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
    hint.setVisible (deviceBox.getNumItems() == 0);
}

void DeviceSelectComponent::paint (juce::Graphics&) {}

void DeviceSelectComponent::resized()
{
    deviceBox.setBounds (8, getHeight() / 2 - 24, getWidth() - 16, 24);
    hint.setBounds (4, 2, getWidth() - 8, deviceBox.getY() - 4);

    // At 300 x 200 the strip spans x -10 to 290 and y 160 to 190: Cancel gets x 190 to 290,
    // Connect 90 to 190.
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
        // Nothing to connect to: look again, the unit may just have been
        // plugged in.
        if (deviceBox.getNumItems() == 0)
        {
            fillList();
            return;
        }

        // Read from the box itself, as fillList selects without notifying, so comboBoxChanged has
        // not run for a preselected port.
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

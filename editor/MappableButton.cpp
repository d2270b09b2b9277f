#include "MappableButton.h"

#include "model/MiraProX.h"
#include "vocabulary/ControlDisplayText.h"

namespace
{
int currentMode()
{
    const auto* model = MiraProX::getInstanceWithoutCreating();
    return model != nullptr ? (int) model->getCurrentMode() : (int) modeMackie;
}
} // namespace

MappableButton::MappableButton (const juce::String& name)
    : juce::TextButton (name)
{
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff222222));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x804455a8));
}

MappableButton::~MappableButton() = default;

void MappableButton::mouseEnter (const juce::MouseEvent& event)
{
    if (event.eventComponent == this && getToggleState())
        setTooltip (getDisplayText());

    juce::TextButton::mouseEnter (event);
}

void MappableButton::mouseExit (const juce::MouseEvent& event)
{
    setTooltip ({});
    juce::TextButton::mouseExit (event);
}

void MappableButton::refreshText()
{
    const auto displayText = getDisplayText();

    if (captionLabel != nullptr)
        captionLabel->setText (displayText, juce::dontSendNotification);
    else
        setButtonText (displayText);
}

juce::String MappableButton::getDisplayText()
{
    return controlDisplayText (currentMode(), targetId, kind, getNumber());
}

int MappableButton::getNumber() const
{
    return static_cast<int> (numberValue.getValue());
}

void MappableButton::bindToControl (juce::ValueTree control)
{
    boundControl = control;
    targetId = static_cast<int> (control[MappingIds::id]);
    typeValue.referTo (control.getPropertyAsValue (MappingIds::type, nullptr));
    channelValue.referTo (control.getPropertyAsValue (MappingIds::chan, nullptr));
    numberValue.referTo (control.getPropertyAsValue (MappingIds::value, nullptr));
    refreshText();
}

// Each edit writes the bound control and its record in the user table
// together, so that the screen, a saved file and the unit agree.

void MappableButton::setNumber (int number)
{
    setControlNumber (boundControl, number);
    refreshText();
}

void MappableButton::setChannel (int channel)
{
    setControlChannel (boundControl, channel);
    refreshText();
}

void MappableButton::setMessageType (int typeCode)
{
    setControlMessageType (boundControl, typeCode);
    refreshText();
}

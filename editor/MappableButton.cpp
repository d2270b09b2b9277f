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

/** The control's record in the user table, or null for an id without one. */
MessageRecord* userRecordOf (int id)
{
    const auto row = indexOfControl (id);
    return row >= 0 ? &userMessageTable[(size_t) row] : nullptr;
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
    targetId = static_cast<int> (control[MappingIds::id]);
    typeValue.referTo (control.getPropertyAsValue (MappingIds::type, nullptr));
    channelValue.referTo (control.getPropertyAsValue (MappingIds::chan, nullptr));
    numberValue.referTo (control.getPropertyAsValue (MappingIds::value, nullptr));
    refreshText();
}

void MappableButton::setNumber (int number)
{
    if (currentMode() == modeUserDefined)
        if (auto* record = userRecordOf (targetId))
            record->number = (std::uint8_t) number;

    numberValue.setValue (number);
    refreshText();
}

void MappableButton::setChannel (int channel)
{
    if (currentMode() == modeUserDefined)
        if (auto* record = userRecordOf (targetId))
            record->status = (std::uint8_t) ((record->status & 0xF0) | ((channel - 1) & 0x0F));

    channelValue.setValue (channel);
    refreshText();
}

void MappableButton::setMessageType (int typeCode)
{
    if (currentMode() == modeUserDefined)
    {
        if (auto* record = userRecordOf (targetId))
        {
            record->typeCode = (std::uint8_t) typeCode;
            record->status = (std::uint8_t) (((typeCode << 4) & 0xF0) | (record->status & 0x0F));
        }
    }

    // A program change has no type name: the document records the empty text.
    typeValue.setValue (midiTypeKeyText (midiTypeOfCode (typeCode)));
    refreshText();
}

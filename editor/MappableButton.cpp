/*
 * Turns one node of the mapping tree into a button's text, tooltip and coloured marks, and passes
 * edits back to that node. Binding makes the number, type and channel values refer to the node's
 * properties; the setters hand the same node to the setControl functions and then refresh the
 * text. Text and marks take separate paths: refreshText writes the words, while markCaption
 * colours the label and paintButton frames the button.
 */
#include "MappableButton.h"

#include "model/MiraProX.h"
#include "vocabulary/ControlDisplayText.h"

namespace
{
// Asks for the model without creating it, so that merely showing a text does not bring the
// singleton into being; modeMackie stands in while there is none.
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
    // Only a selected button gets its text as a tooltip, worked out on entry so that it fits the
    // mode and number of that moment.
    if (event.eventComponent == this && getToggleState())
        setTooltip (getDisplayText());

    juce::TextButton::mouseEnter (event);
}

void MappableButton::mouseExit (const juce::MouseEvent& event)
{
    setTooltip ({});
    juce::TextButton::mouseExit (event);
}

void MappableButton::setCaptionLabel (juce::Label* label)
{
    // Not owned: the label must stay alive as long as the button can refresh its text or marks.
    captionLabel = label;
    markCaption();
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
    // An absent property reads as a void var, which casts to 0; hence the id 0 for a missing
    // control.
    targetId = static_cast<int> (control[MappingIds::id]);
    typeValue.referTo (control.getPropertyAsValue (MappingIds::type, nullptr));
    channelValue.referTo (control.getPropertyAsValue (MappingIds::chan, nullptr));
    numberValue.referTo (control.getPropertyAsValue (MappingIds::value, nullptr));
    // The text depends on the kind and goes to the caption label if there is one, so both have to
    // be set before binding.
    refreshText();
}

// Each edit writes the bound control and its record in the user table
// together, so that the screen, a saved file and the unit agree.

void MappableButton::setNumber (int number)
{
    // The refresh runs even if the edit was refused; it reads the number back from the node, so
    // the old text then stays.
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

//==============================================================================
void MappableButton::setSameMessageAs (const juce::Array<int>& otherIds)
{
    if (otherIds == sameMessageAs)
        return;

    sameMessageAs = otherIds;
    markCaption();
    repaint();
}

juce::String MappableButton::getTooltip()
{
    const auto tooltip = juce::TextButton::getTooltip();

    if (sameMessageAs.isEmpty())
        return tooltip;

    juce::StringArray ids;
    for (const auto id : sameMessageAs)
        ids.add (juce::String (id));

    // IDS is filled in after translation, so a translated sentence must keep that word. Ids 12 and
    // 20 give "Same message as controls 12, 20".
    const auto note =
        (sameMessageAs.size() == 1 ? TRANS ("Same message as control IDS") : TRANS ("Same message as controls IDS"))
            .replace ("IDS", ids.joinIntoString (", "));

    return tooltip.isEmpty() ? note : tooltip + "\n" + note;
}

void MappableButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::TextButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    // The selection outside, a shared message just inside it: both show on
    // a selected control that shares its message.
    auto area = getLocalBounds();

    if (getToggleState())
    {
        g.setColour (juce::Colour (selectionMarkColour));
        g.drawRect (area, markThickness);
    }

    if (! sameMessageAs.isEmpty())
    {
        g.setColour (juce::Colour (sameMessageMarkColour));
        // On a 51 by 25 key the selection takes the outer two pixels and this frame starts at 47
        // by 21, so neither covers the other.
        g.drawRect (area.reduced (markThickness), markThickness);
    }
}

void MappableButton::buttonStateChanged()
{
    juce::TextButton::buttonStateChanged();
    markCaption();
}

void MappableButton::markCaption()
{
    if (captionLabel == nullptr)
        return;

    const auto selected = getToggleState();
    // A label has a single outline, so the selection wins here, whereas paintButton can show both
    // frames.
    const auto outline =
        selected ? juce::Colour (selectionMarkColour)
                 : (sameMessageAs.isEmpty() ? juce::Colours::transparentBlack : juce::Colour (sameMessageMarkColour));

    captionLabel->setColour (juce::Label::outlineColourId, outline);
    captionLabel->setColour (juce::Label::backgroundColourId, selected
                                                                  ? juce::Colour (selectionMarkColour).withAlpha (0.25f)
                                                                  : juce::Colours::transparentBlack);
}

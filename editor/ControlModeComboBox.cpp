/*
 * Offers the editable modes and preselects the model's current one, neither creating a model nor
 * notifying listeners; without a model, the first.
 */
#include "ControlModeComboBox.h"

#include "model/MiraProX.h"

ControlModeComboBox::ControlModeComboBox()
    : juce::ComboBox (juce::String())
{
    for (int mode = 0; mode < numEditableModes; ++mode)
        addItem (modeChoiceText (mode), mode + 1);

    const auto* model = MiraProX::getInstanceWithoutCreating();
    setSelectedItemIndex (model != nullptr ? (int) model->getCurrentMode() : 0, juce::dontSendNotification);
}

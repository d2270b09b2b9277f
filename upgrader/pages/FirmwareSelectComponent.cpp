/*
 * Lists the entries of a firmware catalogue and turns the chosen row into the address of its
 * image. Rows are added in the order of the catalogue's children, and the selected index is used
 * directly to find the entry, so the two must stay in step.
 */
#include "FirmwareSelectComponent.h"

#include "io/PrintableText.h"

#include "ChooserLayout.h"
#include "upgrader/FirmwareCatalogue.h"

namespace varo
{
// A ValueTree refers to shared data; the deep copy keeps later changes to the caller's tree from
// shifting the entries under the rows.
FirmwareSelectComponent::FirmwareSelectComponent (const juce::ValueTree& catalogueToShow, const juce::URL& base)
    : catalogue (catalogueToShow.createCopy())
    , baseUrl (base)
{
    int itemId = 1;
    for (const auto& entry : catalogue)
        versionBox.addItem (ordo::printableText (entry["name"].toString()) + " v" +
                                ordo::printableText (entry["version"].toString()),
                            itemId++);

    versionBox.setSelectedItemIndex (0, juce::sendNotificationAsync);

    for (auto* button : { &cancelButton, &okButton })
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }

    addAndMakeVisible (versionBox);
    versionBox.addListener (this);
    setSize (300, 200);
}

FirmwareSelectComponent::~FirmwareSelectComponent() = default;

void FirmwareSelectComponent::resized()
{
    layOutChooser (*this, versionBox, okButton, cancelButton);
}

void FirmwareSelectComponent::buttonClicked (juce::Button* button)
{
    endChooser (*this, button == &okButton ? 1 : 0);
}

juce::URL FirmwareSelectComponent::getSelectedFirmwareUrl() const
{
    // With no row selected the index is -1, and getChild() returns an invalid tree.
    const auto entry = catalogue.getChild (versionBox.getSelectedItemIndex());
    return entry.isValid() ? firmwareUrlOf (baseUrl, entry) : juce::URL();
}
} // namespace varo

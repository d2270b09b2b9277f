#include "DuplicateMarks.h"

#include "model/DuplicateMessages.h"
#include "model/MiraProX.h"

#include <map>

DuplicateMarks::DuplicateMarks (std::function<std::vector<MappableButton*>()> controls)
    : getControls (std::move (controls))
{
    if (auto* model = MiraProX::getInstance())
        modes = model->getModes();

    modes.addListener (this);
    triggerAsyncUpdate();
}

DuplicateMarks::~DuplicateMarks()
{
    modes.removeListener (this);
}

void DuplicateMarks::update()
{
    handleUpdateNowIfNeeded();
}

void DuplicateMarks::handleAsyncUpdate()
{
    auto* model = MiraProX::getInstance();
    std::map<int, juce::Array<int>> othersOf;

    if (model != nullptr && model->getCurrentMode() == modeUserDefined)
        for (const auto& duplicate : findDuplicateMessages (model->getCurrentMap()))
            for (const auto id : duplicate.ids)
                for (const auto other : duplicate.ids)
                    if (other != id)
                        othersOf[id].add (other);

    for (auto* control : getControls())
    {
        const auto found = othersOf.find (control->getTargetId());
        control->setSameMessageAs (found != othersOf.end() ? found->second : juce::Array<int>());
    }
}

// Every change below the device model's "modes" (a control's message, the
// current mode, a mapping replaced by a loaded file) may change the marks.
// The change of a whole mapping arrives as hundreds of property changes:
// they are gathered into one renewal.

void DuplicateMarks::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    triggerAsyncUpdate();
}

void DuplicateMarks::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    triggerAsyncUpdate();
}

void DuplicateMarks::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    triggerAsyncUpdate();
}

void DuplicateMarks::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    triggerAsyncUpdate();
}

void DuplicateMarks::valueTreeRedirected (juce::ValueTree&)
{
    triggerAsyncUpdate();
}

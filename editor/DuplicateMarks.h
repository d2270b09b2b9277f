#pragma once

#include "MappableButton.h"

#include <functional>
#include <vector>

/*  Marks the controls of the user-defined mapping that send the same
    message: the software on the other end could not tell them apart. Each
    such control is told which other controls share its message (it shows an
    outline and names them in its tooltip); every other control, and every
    control in the preset modes, is told there are none. The user is never
    stopped: the marks only inform.

    It follows the device model's mapping documents: any change of them (an
    edit, R, a loaded file, a mode change, an undo) renews the marks, at the
    latest once the message loop runs; update() renews them at once.
    Message thread only.
*/
class DuplicateMarks : private juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    /** controls gives every mappable control of the screen, seen or not. */
    explicit DuplicateMarks (std::function<std::vector<MappableButton*>()> controls);
    ~DuplicateMarks() override;

    /** Renews the marks now if the mappings changed since the last time. */
    void update();

private:
    void handleAsyncUpdate() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    std::function<std::vector<MappableButton*>()> getControls;
    juce::ValueTree modes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DuplicateMarks)
};

#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

/*  Saves the mappings soon after they change, so that a run that ends
    without a word (a shutdown's SIGTERM, a closed terminal, a lost display,
    a crash) loses at most its last fraction of a second.

    It watches the "modes" tree: any change to a mapping, a loaded file or
    the current mode starts a short wait, and each further change restarts
    it, so that a burst of edits is saved once; a steady stream of changes is
    still saved at least every maxWaitMilliseconds. Nothing is saved until
    something changed, so a start writes nothing.

    Message thread only: the tree's changes and the timer both arrive there.
*/
class ModesAutosave : private juce::ValueTree::Listener, private juce::Timer
{
public:
    /** How long the mappings must be still before they are saved. */
    static constexpr int quietMilliseconds = 250;

    /** The longest a change waits for its save while changes go on. */
    static constexpr int maxWaitMilliseconds = 750;

    /** Listens to modes (the model's own tree: a listener follows it when the
        model assigns it anew) and calls save when a save is due.
    */
    ModesAutosave (juce::ValueTree& modes, std::function<void()> save);
    ~ModesAutosave() override;

    /** Saves at once when a change is waiting for its save. */
    void saveIfNeeded();

    bool hasUnsavedChanges() const noexcept { return unsaved; }

private:
    void changed();
    void timerCallback() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { changed(); }

    juce::ValueTree& modes;
    const std::function<void()> save;
    bool unsaved = false;
    juce::uint32 firstUnsavedChange = 0;

    JUCE_DECLARE_NON_COPYABLE (ModesAutosave)
};

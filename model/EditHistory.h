#pragma once

#include "MiraProX.h"

#include <functional>

/*  Undo and redo of the user's changes to the mappings: an edit in the three
    boxes (or by key), R, and Load File. Each user action is one step, in
    whichever mode it was made, through a juce::UndoManager.

    A step records what the action changed, nothing more: for an edit or a
    reset, the controls whose message changed, before and after; for a
    loaded file, which replaces a whole document (it may carry more than the
    controls), the documents before and after. It also records the current
    mode before and after, so that undoing a change made in another mode
    shows that mode again, with the change taken back.

    Undo and redo write the model as the action did: the user table follows
    the user-defined mapping, and the screen binds its controls again
    afterwards (a loaded document's controls are new nodes).

    Message thread only (or a tool's main thread), like the model.
*/
class EditHistory
{
public:
    explicit EditHistory (MiraProX::Impl& model);
    ~EditHistory();

    /** Runs change, one user action on the model's mappings, and records it as
        one step when it changed a mapping (an edit that changes nothing, or a
        refused file, is no step).
    */
    void perform (const juce::String& actionName, const std::function<void()>& change);

    /** Takes back the last step; false when there is none. */
    bool undo();

    /** Does again the last step taken back; false when there is none. */
    bool redo();

    bool canUndo() const;
    bool canRedo() const;

    /** Forgets every step. */
    void clear();

    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    /** The most controls and documents' controls that the steps kept may hold
        between them (the last 30 steps are always kept).
    */
    static constexpr int maxControlsKept = 30000;

private:
    class Step;

    MiraProX::Impl& model;
    juce::UndoManager undoManager { maxControlsKept, 30 };

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};

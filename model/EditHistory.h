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

    A file that was loaded is always a step, even when its document equals
    the one it replaced (a file of a preset mode always does): the load still
    shows its mode, and undo must go back to the mode and mappings the user
    had, not take back the action before it. Like every new step, it ends
    what there was to redo.

    Undo and redo write the model as the action did: the user table follows
    the user-defined mapping, and the screen binds its controls again
    afterwards (a loaded document's controls are new nodes).

    Message thread only (or a tool's main thread), like the model.
*/
class EditHistory
{
public:
    explicit EditHistory (MiraProX& model);
    ~EditHistory();

    /** Runs change, one user action on the model's mappings, and records it as
        one step when it changed a mapping (an edit that changes nothing is no
        step).
    */
    void perform (const juce::String& actionName, const std::function<void()>& change);

    /** Load File: reads the file into the model as MiraProX::loadMapping()
        does, and records that as one step when the file was taken, whatever
        it changed. A refused file is no step and changes nothing; the result
        says why it was refused. Whatever hands the editor a file (Load File,
        the command line, a second start) loads it through here.
    */
    juce::Result loadFile (const juce::String& actionName, const juce::File& file);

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

    /** Runs change and records what it did as one step; change returns
        whether the action is a step even if it changed no mapping.
    */
    void record (const juce::String& actionName, const std::function<bool()>& change);

    MiraProX& model;
    juce::UndoManager undoManager { maxControlsKept, 30 };

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};

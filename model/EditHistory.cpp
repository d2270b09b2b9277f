/*
 * Finds out what a user action did by comparing the model's mappings before and after it, and
 * keeps the differences as an undoable step. record() copies the documents, runs the action,
 * collects the differences through changeOf() and hands them to the UndoManager as a Step. Undo
 * and redo come back through Step::apply(), which writes to the model without passing through
 * record(), so they make no steps of their own.
 */
#include "EditHistory.h"

#include <vector>

namespace
{
/** What one action did to the document of one mode. */
struct DocumentChange
{
    int mode = 0;

    // A document that was replaced (a loaded file): both whole.
    juce::ValueTree documentBefore, documentAfter;

    // Controls whose properties changed in a document that stayed: copies of
    // each, before and after.
    std::vector<std::pair<juce::ValueTree, juce::ValueTree>> controls;

    // Both copies count, before and after, so an edit of one control is 2 units.
    int size() const { return documentBefore.isValid() ? 2 * numControls : 2 * (int) controls.size(); }
};

/** The ids of the document's controls in the order it holds them. */
std::vector<int> controlIdsOf (const juce::ValueTree& document)
{
    std::vector<int> ids;

    for (const auto& control : document.getChildWithName (MappingIds::controls))
        ids.push_back (idOfControl (control));

    return ids;
}

/** Whether only properties of controls differ, so that the change can be told
    control by control and the document's nodes (which the screen is bound
    to) stay.
*/
bool sameShape (const juce::ValueTree& before, const juce::ValueTree& after)
{
    if (before.getNumChildren() != 1 || after.getNumChildren() != 1)
        return false;

    if (before.getNumProperties() != after.getNumProperties())
        return false;

    for (int i = 0; i < before.getNumProperties(); ++i)
    {
        const auto name = before.getPropertyName (i);

        if (name != after.getPropertyName (i) || before[name] != after[name])
            return false;
    }

    // The ids must agree in order as well as in value, because changeOf() pairs the controls of
    // the two documents by index.
    return before.getChild (0).getType() == after.getChild (0).getType() &&
           controlIdsOf (before) == controlIdsOf (after);
}

/** What changed in the document of the mode between the two copies; nothing
    (no controls and no documents) when nothing did.
*/
DocumentChange changeOf (int mode, const juce::ValueTree& before, const juce::ValueTree& after)
{
    DocumentChange change;
    change.mode = mode;

    if (before.isEquivalentTo (after))
        return change;

    if (! sameShape (before, after))
    {
        change.documentBefore = before.createCopy();
        // A ValueTree is a reference to shared nodes, and after is the model's live document:
        // without a copy, later edits would alter what the step remembers.
        change.documentAfter = after.createCopy();
        return change;
    }

    const auto controlsBefore = before.getChild (0);
    const auto controlsAfter = after.getChild (0);

    for (int i = 0; i < controlsBefore.getNumChildren(); ++i)
        if (! controlsBefore.getChild (i).isEquivalentTo (controlsAfter.getChild (i)))
            change.controls.emplace_back (controlsBefore.getChild (i).createCopy(),
                                          controlsAfter.getChild (i).createCopy());

    return change;
}
} // namespace

//==============================================================================
class EditHistory::Step : public juce::UndoableAction
{
public:
    // Takes the current mode on both sides of the action, which has already been carried out when
    // the step is made.
    Step (MiraProX& m, std::vector<DocumentChange> changesToKeep, int before, int after)
        : model (m)
        , changes (std::move (changesToKeep))
        , modeBefore (before)
        , modeAfter (after)
    {
    }

    bool perform() override
    {
        // The action has just been done by the user; only a redo writes.
        if (std::exchange (firstPerform, false))
            return true;

        apply (false);
        return true;
    }

    bool undo() override
    {
        apply (true);
        return true;
    }

    int getSizeInUnits() override
    {
        int size = 0;

        for (const auto& change : changes)
            size += change.size();

        // A step may hold no changes at all, such as loading a file equal to the mapping in place;
        // it still counts as 1.
        return juce::jmax (1, size);
    }

private:
    // Writes one side of the step into the model: the copies from before the action when going
    // backwards, those from after it otherwise.
    void apply (bool backwards)
    {
        for (const auto& change : changes)
        {
            if (change.documentBefore.isValid())
            {
                // The model gets a fresh copy each time, so the step's own nodes stay out of reach
                // of later edits and can be used again by the next undo or redo.
                model.replaceModeMap ((backwards ? change.documentBefore : change.documentAfter).createCopy());
                continue;
            }

            const auto document = model.getModeMap (change.mode);

            // Controls are looked up by id in the document the model holds now, since the nodes
            // may have been replaced since the step was made. No undo manager is passed: this
            // write is itself part of an undo or redo.
            for (const auto& [before, after] : change.controls)
                findControl (document, idOfControl (before)).copyPropertiesFrom (backwards ? before : after, nullptr);

            // Copying properties goes past setControlMessageType() and its siblings, which keep
            // the user table in step with the document, so the table has to be brought up to date
            // here.
            if (change.mode == modeUserDefined)
                model.followUserMapping();
        }

        // Done even when the step holds no changes; the mode is then all there is to restore.
        model.setCurrentMode (backwards ? modeBefore : modeAfter);
    }

    MiraProX& model;
    const std::vector<DocumentChange> changes;
    const int modeBefore, modeAfter;
    // UndoManager::perform() runs the step as soon as it receives it; this flag lets that one call
    // pass without writing.
    bool firstPerform = true;
};

//==============================================================================
EditHistory::EditHistory (MiraProX& m)
    : model (m)
{
}

EditHistory::~EditHistory() = default;

void EditHistory::perform (const juce::String& actionName, const std::function<void()>& change)
{
    record (actionName,
            [&]
            {
                change();
                // Leaves it to the comparison in record() whether there is a step.
                return false;
            });
}

juce::Result EditHistory::loadFile (const juce::String& actionName, const juce::File& file)
{
    auto result = juce::Result::ok();
    // Capturing result by reference is sound because record() runs the function before it returns.
    record (actionName,
            [&]
            {
                result = model.loadMapping (file);
                return result.wasOk();
            });
    return result;
}

void EditHistory::record (const juce::String& actionName, const std::function<bool()>& change)
{
    // Any mode may be touched by the action, so all the editable ones are copied. These must be
    // real copies: a plain ValueTree would change along with the model and no difference would be
    // found.
    std::vector<juce::ValueTree> before;
    for (int mode = 0; mode < numEditableModes; ++mode)
        before.push_back (model.getModeMap (mode).createCopy());

    const auto modeBefore = (int) model.getCurrentMode();

    const auto alwaysAStep = change();

    std::vector<DocumentChange> changes;
    for (int mode = 0; mode < numEditableModes; ++mode)
        if (auto changed = changeOf (mode, before[(size_t) mode], model.getModeMap (mode));
            changed.documentBefore.isValid() || ! changed.controls.empty())
            changes.push_back (std::move (changed));

    // An action that only switched the mode ends here too, unless it asked to be a step.
    if (changes.empty() && ! alwaysAStep)
        return;

    // Without a new transaction this step would join the one before it, and a single undo would
    // take back both. The UndoManager owns the step from here on.
    undoManager.beginNewTransaction (actionName);
    undoManager.perform (new Step (model, std::move (changes), modeBefore, (int) model.getCurrentMode()));
}

bool EditHistory::undo()
{
    return undoManager.undo();
}

bool EditHistory::redo()
{
    return undoManager.redo();
}

bool EditHistory::canUndo() const
{
    return undoManager.canUndo();
}

bool EditHistory::canRedo() const
{
    return undoManager.canRedo();
}

void EditHistory::clear()
{
    undoManager.clearUndoHistory();
}

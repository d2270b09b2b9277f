/*
 * Turns key presses into commands, mode choices, selection moves and combo box steps. keyPressed
 * tests in a fixed order, and the first branch that matches ends the search: the reset letter,
 * Ctrl combinations, plain arrows, Alt combinations, mode digits, then the edit keys. It holds
 * only callbacks and references to the boxes, so the selection is asked for afresh when a key
 * needs it, and the three boxes must outlive the object.
 */
#include "SurfaceKeyboard.h"

namespace
{
// Calling an empty std::function throws, so a command left unset is skipped here.
void run (const std::function<void()>& command)
{
    if (command)
        command();
}

/** The letter of a key, upper case: with Ctrl held the key code is the
    unshifted character, with shift held the typed one.
*/
juce::juce_wchar letterOf (const juce::KeyPress& key)
{
    return juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
}

// Matches the key code or the typed character, since a sign such as + may need shift on one
// keyboard and not on another. A number pad code of 0 means there is none to compare.
bool isCharacter (const juce::KeyPress& key, juce::juce_wchar character, int numberPadCode = 0)
{
    return key.getKeyCode() == (int) character || key.getTextCharacter() == character ||
           (numberPadCode != 0 && key.getKeyCode() == numberPadCode);
}
} // namespace

SurfaceKeyboard::SurfaceKeyboard (Surface surfaceParts,
                                  juce::ComboBox& type,
                                  juce::ComboBox& channel,
                                  juce::ComboBox& number,
                                  Commands screenCommands)
    : surface (std::move (surfaceParts))
    , typeBox (type)
    , channelBox (channel)
    , numberBox (number)
    , commands (std::move (screenCommands))
{
}

bool SurfaceKeyboard::keyPressed (const juce::KeyPress& key)
{
    // Tested before the modifiers, or Ctrl+R would go to runCommandKey, which does not know it,
    // and nothing would be reset.
    if (letterOf (key) == 'R')
    {
        run (commands.reset);
        return false;
    }

    if (key.getModifiers().isCommandDown())
        return runCommandKey (key);

    if (const auto direction = SurfaceNavigator::directionOf (key))
    {
        moveSelection (*direction);
        return true;
    }

    if (key.getModifiers().isAltDown())
        return false;

    // The mode box's items are numbered "1)" to "4)".
    if (const auto digit = key.getTextCharacter();
        digit >= '1' && digit <= '4' && ! key.getModifiers().isAnyModifierKeyDown())
    {
        if (commands.chooseMode)
            commands.chooseMode ((int) (digit - '1'));

        return true;
    }

    return runEditKey (key);
}

bool SurfaceKeyboard::runCommandKey (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // AltGr arrives as Ctrl and Alt together on Windows, so a character typed with it is not taken
    // for a command.
    if (modifiers.isAltDown())
        return false;

    const auto shift = modifiers.isShiftDown();
    const auto letter = letterOf (key);
    const std::function<void()>* command = nullptr;

    if (key.getKeyCode() == juce::KeyPress::returnKey && ! shift)
        command = &commands.send;
    else if (letter == 'O' && ! shift)
        command = &commands.load;
    else if (letter == 'S' && ! shift)
        command = &commands.save;
    else if (letter == 'Z')
        command = shift ? &commands.redo : &commands.undo;
    else if (letter == 'Y' && ! shift)
        command = &commands.redo;

    // A known key whose command is empty still returns true below; only an unknown one is handed
    // on.
    if (command == nullptr)
        return false;

    run (*command);
    return true;
}

bool SurfaceKeyboard::runEditKey (const juce::KeyPress& key)
{
    struct EditKey
    {
        juce::juce_wchar character;
        int numberPadCode;
        juce::ComboBox& box;
        int step;
        bool roundTheList;
    };

    // The comparison is exact, so both cases of T are listed; both step forwards.
    const EditKey editKeys[] = {
        { '+', juce::KeyPress::numberPadAdd, numberBox, 1, false },
        { '-', juce::KeyPress::numberPadSubtract, numberBox, -1, false },
        { ']', 0, channelBox, 1, false },
        { '[', 0, channelBox, -1, false },
        { 't', 0, typeBox, 1, true },
        { 'T', 0, typeBox, 1, true },
    };

    for (const auto& edit : editKeys)
    {
        if (isCharacter (key, edit.character, edit.numberPadCode))
        {
            // Only a selected control's boxes can be edited.
            if (surface.selectedControl() != nullptr)
                stepBox (edit.box, edit.step, edit.roundTheList);

            // The key counts as handled even when nothing is selected or the box did not move.
            return true;
        }
    }

    return false;
}

void SurfaceKeyboard::stepBox (juce::ComboBox& box, int step, bool roundTheList)
{
    // A disabled box is one the user cannot change: a preset mode, or no
    // control shown.
    const auto count = box.getNumItems();

    if (! box.isEnabled() || count == 0)
        return;

    const auto current = box.getSelectedItemIndex();
    // With no item selected, either direction starts at item 0.
    auto next = current < 0 ? 0 : current + step;

    if (roundTheList)
        next = (next % count + count) % count;
    else
        next = juce::jlimit (0, count - 1, next);

    // At an end of the list the clamped index equals the current one, so no change message goes
    // out.
    if (next != current)
        box.setSelectedItemIndex (next, juce::sendNotificationSync);
}

void SurfaceKeyboard::moveSelection (SurfaceNavigator::Direction direction)
{
    const auto controls = surface.visibleControls();

    if (controls.empty())
        return;

    const auto* selected = surface.selectedControl();
    std::vector<SurfaceNavigator::Place> places;
    int from = -1;

    for (auto* control : controls)
    {
        // from stays -1 if the selected control is not among the visible ones. places keeps the
        // order of controls, so an index into one fits the other.
        if (control == selected)
            from = (int) places.size();

        places.push_back ({ control, control->getScreenBounds() });
    }

    if (from < 0)
    {
        // Nothing selected that can be seen: start at the first control.
        const auto first = std::min_element (controls.begin(), controls.end(),
                                             [] (auto* a, auto* b) { return a->getTargetId() < b->getTargetId(); });
        surface.select (**first);
        return;
    }

    const auto next = SurfaceNavigator::findNeighbour (places, from, direction);

    if (next >= 0)
        surface.select (*controls[(size_t) next]);
}

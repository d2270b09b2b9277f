#pragma once

#include "MappableButton.h"
#include "SurfaceNavigator.h"

#include <functional>
#include <vector>

/*  The editor screen's keys, so that the surface can be worked without the
    mouse:

    - the arrows move the selection to the nearest visible control that way
      (with nothing selected, to the visible control of the lowest id);
    - with a control selected, + and - step the number, [ and ] the channel
      (both stop at the ends of the list) and T the type (round the
      control's own types), by moving the box's selected item as the user
      would, so the edit takes the box's own path and is possible only where
      the box is (the user-defined mode);
    - 1 to 4 choose the mode of that number in the mode box, as the box
      does;
    - Ctrl+O, Ctrl+S and Ctrl+Return are Load File, Save File and Send Data;
      Ctrl+Z is undo, Ctrl+Shift+Z and Ctrl+Y are redo;
    - R, with any modifier, restores the current mode's factory mapping and
      goes on to the window like every key it does not know (Escape quits
      there, Ctrl with =, +, - or 0 zooms).

    It knows the screen only through the parts given to it.
    Message thread only.
*/
class SurfaceKeyboard
{
public:
    /** The parts of the screen the keys work on. */
    struct Surface
    {
        /** The controls the user can see now, in any order. */
        std::function<std::vector<MappableButton*>()> visibleControls;

        /** The selected control; null when none is. */
        std::function<MappableButton*()> selectedControl;

        /** Selects the control exactly as a click on it does. */
        std::function<void (MappableButton&)> select;
    };

    /** The screen's commands; an empty one is simply not run. */
    struct Commands
    {
        std::function<void()> load, save, send, reset, undo, redo;

        /** Chooses the mode (0-3) as the mode box does. */
        std::function<void (int)> chooseMode;
    };

    SurfaceKeyboard (Surface surface,
                     juce::ComboBox& typeBox,
                     juce::ComboBox& channelBox,
                     juce::ComboBox& numberBox,
                     Commands commands);

    /** True when the key was the screen's; false hands it on to the window. */
    bool keyPressed (const juce::KeyPress& key);

private:
    bool runCommandKey (const juce::KeyPress& key);
    bool runEditKey (const juce::KeyPress& key);
    void moveSelection (SurfaceNavigator::Direction direction);

    /** Moves the box's selection by step items, round the list or stopping
        at its ends, with a synchronous change message.
    */
    void stepBox (juce::ComboBox& box, int step, bool roundTheList);

    Surface surface;
    juce::ComboBox& typeBox;
    juce::ComboBox& channelBox;
    juce::ComboBox& numberBox;
    Commands commands;
};

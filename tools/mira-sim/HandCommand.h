#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/*  A hand on the simulated unit's surface: the commands mira-sim reads on its
    standard input, one a line, and the messages a control sends for them
    under the mapping the unit holds.

        press ID         a button pushed and let go, a knob or fader pushed to
                         its end and back (ID 1-108)
        move ID VALUE    a knob or fader set to VALUE, a key held at VALUE
        flood N          N messages as fast as the port takes them: the
                         presses of controls 1 to 108 in turn, over again
                         (N 1-100000000), for seeing how a program on the
                         port copes with more than it can show

    What each control sends:

        note      press: Note On, velocity 127, then Note On, velocity 0 (the
                  release as Mackie-protocol surfaces send it);
                  move: one Note On with VALUE (0-127) as its velocity
        cc        press: value 127, then 0; move: VALUE (0-127)
        program   press: the Program Change of the control's number;
                  move: refused, a program change carries no value
        pitch     press: 16383 (the top), then 0; move: VALUE (0-16383, the
                  bend's 14-bit position, 8192 the middle)

    Pure functions of their arguments; called on any thread.
*/
struct HandCommand
{
    enum class Action
    {
        press,
        move,
        flood
    };

    Action action = Action::press;
    int id = 0;    // press and move
    int value = 0; // move: the value; flood: the number of messages
};

/** The most messages one flood sends. */
inline constexpr int largestFlood = 100000000;

/** Reads one line; false, with a one-line reason in error, when it is no
    command. Blanks around the words do not matter.
*/
bool parseHandCommand (const juce::String& line, HandCommand& command, juce::String& error);

/** The messages, in order, that the command's control sends under the
    mapping; empty, with a one-line reason in error, when the control cannot
    do it (a move of a program control, a value out of range, a control the
    mapping does not have). A flood sends the presses of every control in
    turn: the press of control ID here.
*/
std::vector<juce::MidiMessage>
messagesOfHandCommand (const HandCommand& command, const juce::ValueTree& map, juce::String& error);

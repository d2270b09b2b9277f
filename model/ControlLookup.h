#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

/*  Which control of a mapping sends a message that arrives from the unit,
    and which message a control sends. The unit sends, for a control, the
    message its mapping document names (type, channel and number); a pitch
    bend carries the position in place of a number, so pitch controls are
    told apart by their channel alone.

    Used by the editor (a control touched on the unit is selected on the
    screen), by `ordo monitor` and by the simulated unit. Reads only the
    mapping it is given; called on any thread.
*/

/** A control's message without its value: what tells controls apart. */
struct ControlMessage
{
    int typeCode = 0; // 9 note, 11 cc, 12 program, 14 pitch
    int channel = 0;  // 1 to 16
    int number = 0;   // 0 to 127; always 0 for pitch

    bool operator== (const ControlMessage& other) const noexcept
    {
        return typeCode == other.typeCode && channel == other.channel && number == other.number;
    }

    bool operator!= (const ControlMessage& other) const noexcept { return ! operator== (other); }
};

/** The message the control with this id sends under the mapping; nothing when
    the mapping has no such control.
*/
std::optional<ControlMessage> messageOfControl (const juce::ValueTree& map, int id);

/** What an incoming message is, as a control would send it: a Note On or Note
    Off is a note, a Controller a cc, a Program Change a program, a Pitch Wheel
    a pitch. Nothing for every other message (SysEx, clock, aftertouch ...).
*/
std::optional<ControlMessage> decodeControlMessage (const juce::MidiMessage& message);

/** The ids of the controls of the mapping that send this message, ascending;
    empty when none does.
*/
std::vector<int> findControlsSending (const juce::ValueTree& map, const ControlMessage& message);

/** "note, channel 1, number 60", "cc, channel 16, number 7", "pitch, channel 2". */
juce::String describeControlMessage (const ControlMessage& message);

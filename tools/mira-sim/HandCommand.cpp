/*
 * Turns a typed line into a HandCommand, and a HandCommand into the MIDI messages its control
 * sends. parseHandCommand checks whatever the text alone can tell: the word, the number of
 * arguments and the widest ranges. messagesOfHandCommand then looks the control up in the mapping
 * and applies the limits of its message type. Both report failure through their result and write
 * error only then, so a caller must not judge by an error text left from an earlier call.
 */
#include "HandCommand.h"

#include "io/PlainDecimal.h"
#include "model/ControlLookup.h"
#include "vocabulary/Vocabulary.h"

namespace
{
constexpr int largestBend = 16383;

/** Plain decimal digits from 0 to largest; false for anything else. */
bool parseNumber (const juce::String& text, int largest, int& number)
{
    const auto value = ordo::readPlainDecimal (text, largest);

    if (! value.has_value())
        return false;

    number = *value;
    return true;
}
} // namespace

bool parseHandCommand (const juce::String& line, HandCommand& command, juce::String& error)
{
    // Two blanks in a row leave an empty token between them, which would shift the arguments:
    // "move  5 9" must still give three words.
    auto words = juce::StringArray::fromTokens (line.trim(), " \t", {});
    words.removeEmptyStrings();
    const auto usage = juce::String ("the commands are 'press ID', 'move ID VALUE' and 'flood N'");

    if (words.isEmpty())
    {
        error = "an empty line: " + usage;
        return false;
    }

    if (words[0] == "press")
        command.action = HandCommand::Action::press;
    else if (words[0] == "move")
        command.action = HandCommand::Action::move;
    else if (words[0] == "flood")
    {
        command.action = HandCommand::Action::flood;
        // A flood has no control of its own; 0 lies outside the ids from 1 and replaces what a
        // reused command still held.
        command.id = 0;

        if (words.size() != 2)
        {
            error = "'flood' takes a number of messages: flood N";
            return false;
        }

        const auto& count = words[1];

        // The value is compared with 1 only after the parse has succeeded and written it; "flood
        // 0" parses and is refused by the second test.
        if (! parseNumber (count, largestFlood, command.value) || command.value < 1)
        {
            error = "'" + count + "' is no number of messages: a flood sends 1 to " + juce::String (largestFlood);
            return false;
        }

        return true;
    }
    else
    {
        error = "unknown command '" + words[0] + "': " + usage;
        return false;
    }

    // Flood has returned by now, so what is not a press is a move.
    const auto wordsNeeded = command.action == HandCommand::Action::press ? 2 : 3;

    if (words.size() != wordsNeeded)
    {
        error = command.action == HandCommand::Action::press ? "'press' takes one control ID: press ID"
                                                             : "'move' takes a control ID and a VALUE: move ID VALUE";
        return false;
    }

    if (! parseNumber (words[1], numControls, command.id) || command.id < 1)
    {
        error = "'" + words[1] + "' is no control: the ids are 1 to " + juce::String (numControls);
        return false;
    }

    // A press leaves no value behind from a command object used before.
    command.value = 0;

    // The type of the control's message is not known here, so the pitch range is allowed for all:
    // "move 5 300" passes and is refused later if control 5 sends a control change.
    if (command.action == HandCommand::Action::move && ! parseNumber (words[2], largestBend, command.value))
    {
        error = "'" + words[2] + "' is no value: values run from 0 to 127, for a pitch control from 0 to 16383";
        return false;
    }

    return true;
}

std::vector<juce::MidiMessage>
messagesOfHandCommand (const HandCommand& command, const juce::ValueTree& map, juce::String& error)
{
    const auto sent = messageOfControl (map, command.id);
    const auto name = "control " + juce::String (command.id);

    if (! sent.has_value())
    {
        error = name + " is not in the unit's mapping";
        return {};
    }

    const auto channel = sent->channel;
    const auto number = sent->number;
    // A flood counts as a press here, so the caller gets the press of command.id.
    const auto press = command.action != HandCommand::Action::move;
    const auto largest = sent->typeCode == TypeCode::pitchBend ? largestBend : 127;

    // This must come before the cast to juce::uint8 below, which would turn a velocity of 300 into
    // 44.
    if (! press && command.value > largest)
    {
        error = name + " sends " + describeControlMessage (*sent) + ", which takes a value from 0 to " +
                juce::String (largest) + ", not " + juce::String (command.value);
        return {};
    }

    switch (sent->typeCode)
    {
        case TypeCode::noteOn:
            // The casts pick JUCE's overload with a 0-127 velocity; a plain int would be ambiguous
            // between that one and the float overload.
            if (press)
                return { juce::MidiMessage::noteOn (channel, number, (juce::uint8) 127),
                         juce::MidiMessage::noteOn (channel, number, (juce::uint8) 0) };

            return { juce::MidiMessage::noteOn (channel, number, (juce::uint8) command.value) };

        case TypeCode::controlChange:
            if (press)
                return { juce::MidiMessage::controllerEvent (channel, number, 127),
                         juce::MidiMessage::controllerEvent (channel, number, 0) };

            return { juce::MidiMessage::controllerEvent (channel, number, command.value) };

        case TypeCode::programChange:
            if (press)
                return { juce::MidiMessage::programChange (channel, number) };

            error = name + " sends " + describeControlMessage (*sent) + ", which carries no value: use 'press " +
                    juce::String (command.id) + "'";
            return {};

        case TypeCode::pitchBend:
            if (press)
                return { juce::MidiMessage::pitchWheel (channel, largestBend),
                         juce::MidiMessage::pitchWheel (channel, 0) };

            return { juce::MidiMessage::pitchWheel (channel, command.value) };

        default: break;
    }

    error = name + " sends no message the unit knows";
    return {};
}

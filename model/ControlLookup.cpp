#include "ControlLookup.h"

#include "MappingDocument.h"

std::optional<ControlMessage> messageOfControl (const juce::ValueTree& map, int id)
{
    const auto control = findControl (map, id);

    if (! control.isValid())
        return std::nullopt;

    // An empty type, written by older versions for a program change, reads
    // as a note, as it does everywhere else.
    const auto typeCode = typeCodeOf (parseMidiTypeKey (control[MappingIds::type].toString()));
    const auto channel = static_cast<int> (control[MappingIds::chan]);
    const auto number = typeCode == TypeCode::pitchBend ? 0 : static_cast<int> (control[MappingIds::value]);

    return ControlMessage { typeCode, channel, number };
}

std::optional<ControlMessage> decodeControlMessage (const juce::MidiMessage& message)
{
    const auto channel = message.getChannel();

    // A Note On of velocity 0 is how most units release a key: it is still
    // the note of the control that sent it.
    if (message.isNoteOnOrOff())
        return ControlMessage { TypeCode::noteOn, channel, message.getNoteNumber() };

    if (message.isController())
        return ControlMessage { TypeCode::controlChange, channel, message.getControllerNumber() };

    if (message.isProgramChange())
        return ControlMessage { TypeCode::programChange, channel, message.getProgramChangeNumber() };

    if (message.isPitchWheel())
        return ControlMessage { TypeCode::pitchBend, channel, 0 };

    return std::nullopt;
}

std::vector<int> findControlsSending (const juce::ValueTree& map, const ControlMessage& message)
{
    std::vector<int> ids;

    for (int id = 1; id <= numControls; ++id)
        if (messageOfControl (map, id) == message)
            ids.push_back (id);

    return ids;
}

juce::String describeControlMessage (const ControlMessage& message)
{
    const auto text = typeKeyTextOfCode (message.typeCode) + ", channel " + juce::String (message.channel);
    return message.typeCode == TypeCode::pitchBend ? text : text + ", number " + juce::String (message.number);
}

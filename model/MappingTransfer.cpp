/*
 * Turns a mapping document into the ordered list of messages that programs the unit, then sends
 * that list through a port. Building checks the mode and every id first, sorts the controls into
 * groups by kind and appends the messages through one small builder. Types and channels come from
 * the message table of the map's mode, while numbers come from the document itself, so the two
 * must agree before a stream is built. Sending walks the finished list in order and stops at the
 * first message the port does not take.
 */
#include "MappingTransfer.h"

#include "MappingDocument.h"
#include "io/HexText.h"
#include "platform/PreciseWait.h"

namespace
{
constexpr juce::uint8 programmingStatus = 0x9F; // note on, channel 16

juce::MidiMessage programmingNote (int first, int second)
{
    // The masks keep both data bytes within 0-127, since a set top bit would make them MIDI status
    // bytes.
    return juce::MidiMessage (programmingStatus, first & 0x7F, second & 0x7F);
}

/** Where the unit expects a type code in a control's type message. */
int typeIndexOf (int kind, int typeCode) noexcept
{
    // The same type code has a different index for each kind: a control change is 2 for a knob but
    // 0 for a fader. A code the kind does not list falls back to 0.
    switch (kind)
    {
        case kindKnob:
        case kindJogWheel:
            // (none, pitch bend, control change, none)
            if (typeCode == TypeCode::pitchBend)
                return 1;
            if (typeCode == TypeCode::controlChange)
                return 2;
            return 0;

        case kindFader:
        case kindMasterFader:
            // (control change, pitch bend, none, none)
            return typeCode == TypeCode::pitchBend ? 1 : 0;

        default:
            // (note, none, control change, program change)
            if (typeCode == TypeCode::controlChange)
                return 2;
            if (typeCode == TypeCode::programChange)
                return 3;
            return 0;
    }
}

int valueOf (const juce::ValueTree& control)
{
    return static_cast<int> (control[MappingIds::value]);
}

struct StreamBuilder
{
    int mode;
    MappingStream& stream;

    void paced (const juce::MidiMessage& message) { stream.push_back ({ message, true }); }
    void unpaced (const juce::MidiMessage& message) { stream.push_back ({ message, false }); }

    void addTypes (const juce::Array<juce::ValueTree>& controls, int kind)
    {
        for (const auto& control : controls)
        {
            const auto id = idOfControl (control);
            const auto& record = (*modeMessageTables[mode])[(size_t) indexOfControl (id)];
            // The low half of the status is the channel counted from 0. A knob sending control
            // changes on channel 3 has status B2, which gives 9F 02 02.
            paced (programmingNote (record.status & 0x0F, typeIndexOf (kind, record.typeCode)));
        }
    }

    void addButtonNumbers (const juce::Array<juce::ValueTree>& buttons)
    {
        for (const auto& button : buttons)
        {
            const auto value = valueOf (button);
            // Number 60 is hex 3C, so the halves are 3 and 12 and the message is 9F 0B 0C; 126
            // goes out as 9F 07 0E.
            const auto high = (value >> 4) & 0x0F;
            const auto low = value & 0x0F;

            // The unit reads a set bit 3 in the first byte as "a number
            // follows"; 126 is the one number it takes without it.
            paced (programmingNote (value == 126 ? high : (high | 8), low));
        }
    }

    void addNumbers (const juce::Array<juce::ValueTree>& controls)
    {
        for (const auto& control : controls)
        {
            const auto value = valueOf (control);
            // No marker bit here, unlike for buttons: 100 is hex 64 and goes out as 9F 06 04.
            paced (programmingNote ((value >> 4) & 0x0F, value & 0x0F));
        }
    }
};
} // namespace

int unitIdForTransfer (int deviceId) noexcept
{
    if (deviceId == 176 || deviceId == 177)
        return 176;

    if (deviceId == 79 || deviceId == 89)
        return 79;

    return deviceId;
}

juce::Result buildMappingStream (const juce::ValueTree& map, int deviceId, MappingStream& stream)
{
    stream.clear();

    const auto mode = getMappingMode (map);

    if (! juce::isPositiveAndBelow ((int) mode, numEditableModes))
        return juce::Result::fail ("The mapping is for the mode \"" + modeKeyText (mode) +
                                   "\", which the unit cannot be programmed with");

    juce::Array<juce::ValueTree> buttons, knobs, jogWheels, faders, masterFaders;
    groupControlsByKind (map, buttons, knobs, jogWheels, faders, masterFaders);

    // Checked before anything is appended, because the builder uses the index unchecked and -1
    // would read outside the message table.
    for (const auto* group : { &buttons, &knobs, &jogWheels, &faders, &masterFaders })
        for (const auto& control : *group)
            if (indexOfControl (idOfControl (control)) < 0)
                return juce::Result::fail ("The mapping holds a control with the id \"" +
                                           control[MappingIds::id].toString() + "\", which the unit does not have");

    StreamBuilder builder { mode, stream };

    for (int n = 0; n < 32; ++n)
        builder.paced (programmingNote (n, 0));

    builder.unpaced (makeModeSelectMessage (unitIdForTransfer (deviceId), mode));

    // Buttons get their types and numbers back to back, but the other four groups send all their
    // types before any number, in the same group order both times.
    builder.addTypes (buttons, kindButton);
    builder.addButtonNumbers (buttons);
    builder.addTypes (knobs, kindKnob);
    builder.addTypes (jogWheels, kindJogWheel);
    builder.addTypes (faders, kindFader);
    builder.addTypes (masterFaders, kindMasterFader);
    builder.addNumbers (knobs);
    builder.addNumbers (jogWheels);
    builder.addNumbers (faders);
    builder.addNumbers (masterFaders);

    // A full mapping comes to 32 + 1 + 216 + 1 = 250 messages, 248 of them paced.
    builder.unpaced (makeTransferEndMessage());
    return juce::Result::ok();
}

juce::Result sendMappingStream (const MappingStream& stream, ordo::MidiOutputPort& port)
{
    return sendMappingStream (stream, port,
                              [] (double milliseconds) { ordo::PreciseWait::forMilliseconds (milliseconds); });
}

juce::Result
sendMappingStream (const MappingStream& stream, ordo::MidiOutputPort& port, const MappingStreamPause& pause)
{
    juce::MidiBuffer buffer;

    for (const auto& item : stream)
    {
        bool sent = false;

        if (item.paced)
        {
            // Alone in its buffer, so that it has left the port before the
            // pause begins.
            buffer.addEvent (item.message, 0);
            sent = port.sendBlockOfMessagesNow (buffer);
            buffer.clear();

            // After a failed send there is nothing to wait for, so the error is returned without a
            // pause.
            if (sent)
                pause (mappingStreamPauseMs);
        }
        else
        {
            sent = port.sendMessageNow (item.message);
        }

        if (! sent)
            return juce::Result::fail (port.getName() + ": connection lost during transfer");
    }

    return juce::Result::ok();
}

juce::String describeMappingStream (const MappingStream& stream)
{
    juce::String text;

    for (const auto& item : stream)
        text << ordo::hexBytes (item.message.getRawData(), (size_t) item.message.getRawDataSize()) << "\n";

    return text;
}

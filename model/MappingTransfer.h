#pragma once

#include "platform/MidiPorts.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/*  The mapping transfer: how a mapping document becomes the stream of MIDI
    messages that programs the unit, and how that stream is sent.

    The unit takes a fixed, positional stream on channel 16: 32 opening notes,
    the mode-select System Exclusive message, a type message and a number
    message per control (buttons first, then the other kinds, each group in id
    order) and a closing note. The messages carry no control number, so every
    control must be in its place. Each opening, type and number message is
    "paced": it leaves the port alone and is followed by at least 2 ms of
    silence, which the unit needs to store it.

    Everything here runs on the calling thread; sending blocks it for about
    half a second with a full mapping.
*/

/** One message of the stream. */
struct MappingStreamMessage
{
    juce::MidiMessage message;

    /** Sent alone and followed by the unit's 2 ms pause. */
    bool paced = true;
};

using MappingStream = std::vector<MappingStreamMessage>;

/** The unit id that goes into the mode-select message: 176 and 177 send 176,
    79 and 89 send 79, any other id is sent as it is.
*/
int unitIdForTransfer (int deviceId) noexcept;

/** Builds the whole stream for a mapping document. The document's mode must
    be one of the four the unit runs and every control's id 1-108; otherwise
    this fails with a message for the user and the stream stays empty.
    A document without controls gives the opening notes, the mode message and
    the closing note only.
*/
juce::Result buildMappingStream (const juce::ValueTree& map, int deviceId, MappingStream& stream);

/** The pause after a paced message, in milliseconds. */
constexpr double mappingStreamPauseMs = 2.0;

/** Sends a stream: a paced message through a one-event buffer, then a pause
    of at least 2 ms before anything else; the other messages at once. Stops
    and fails with "<port name>: connection lost during transfer" when the
    port reports that the device has gone.
*/
juce::Result sendMappingStream (const MappingStream& stream, ordo::MidiOutputPort& port);

/** The same with another way of pausing (tests record the pauses). */
using MappingStreamPause = std::function<void (double milliseconds)>;
juce::Result
sendMappingStream (const MappingStream& stream, ordo::MidiOutputPort& port, const MappingStreamPause& pause);

/** The stream's bytes as text: one message per line, two-digit upper-case
    hex bytes separated by single spaces ("9F 00 00").
*/
juce::String describeMappingStream (const MappingStream& stream);

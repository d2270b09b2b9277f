#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/*  Bytes and code values as Ordo shows them to people: in messages, logs,
    the monitor and the simulator's output. Upper-case hex digits, bytes
    apart by one blank ("F0 1D 03"), as the unit's documentation writes MIDI.

    Called on any thread; keeps no state.
*/
namespace ordo
{
/** The bytes as two upper-case hex digits each, one blank between them:
    "F0 1D 03"; empty for no bytes.
*/
juce::String hexBytes (const void* data, size_t size);

/** One value as upper-case hex with at least `digits` digits, zeros in
    front: a byte with 2 ("0A"), a UTF-16 unit or code point with 4
    ("D800", "10FFFF"). A value wider than `digits` keeps all its digits.
*/
juce::String hexValue (juce::uint32 value, int digits);
} // namespace ordo

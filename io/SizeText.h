#pragma once

#include <juce_core/juce_core.h>

/*  Sizes as Ordo's messages show them to people: a whole number of MiB as
    "1 MiB", any other size in bytes with its thousands grouped, "63,487
    bytes" ("1 byte" for one). Limits and the sizes of what arrived are
    written alike, so "2,999 of 3,000 bytes" never mixes units.

    Called on any thread; keeps no state.
*/
namespace ordo
{
juce::String sizeText (juce::int64 bytes);
} // namespace ordo

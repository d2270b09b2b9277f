#pragma once

#include <juce_core/juce_core.h>

namespace ordo
{
/** The longest piece of outside text (a firmware name, a version, an
    attribute value) that a message or a terminal line shows.
*/
inline constexpr int printableTextLimit = 120;

/** Text that came from outside (a file, a firmware server) made fit to show
    in a terminal or an alert: every control character becomes "?", so no
    escape sequence can reach the terminal and no line break can forge a
    line of our own, and so does every mark that reorders or hides text (the
    bidirectional overrides and isolates, zero-width characters). Text longer
    than maxLength characters is cut and ends in "...".

    Called on any thread; it only reads its argument.
*/
juce::String printableText (const juce::String& text, int maxLength = printableTextLimit);

/** The longest failure message shown: our own messages are short, but they
    quote paths and addresses, which are shown whole since a cut one would
    name another file or address.
*/
inline constexpr int printableMessageLimit = 8192;

/** A failure's message as an alert or a terminal line shows it: it may
    quote outside text (a port name, an address, a value from a file).
*/
juce::String printableMessage (const juce::Result& failure);
} // namespace ordo

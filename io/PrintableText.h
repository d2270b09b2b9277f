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
} // namespace ordo

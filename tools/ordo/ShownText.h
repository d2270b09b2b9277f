#pragma once

#include <juce_core/juce_core.h>

/*  Everything shown that did not come from this program (the operating
    system's port names, a server's catalogue, a file's content or name, the
    core's messages that quote them) goes through these: no escape sequence
    reaches the terminal, and no line break forges a line of ours.

    Any thread; no state.
*/
namespace ordo::cli
{
juce::String shown (const juce::String& text);

/** Paths and addresses are shown whole, up to the longest either can be,
    since a cut one would name another file or address.
*/
juce::String shownPath (const juce::String& path);
juce::String shownPath (const juce::File& file);
juce::String shownAddress (const juce::String& address);
juce::String shownAddress (const juce::URL& url);

juce::String shownMessage (const juce::Result& result);
} // namespace ordo::cli

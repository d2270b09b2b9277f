#pragma once

#include <juce_core/juce_core.h>

/*  The files named on the editor's command line, and the line a second start
    hands to the running editor.

    The framework joins the words of a command line into one string that
    cannot always be split back (a word holding a quote, or a tab, loses its
    boundaries), so the editor reads the words themselves and, to hand them
    over, quotes every one: each word in double quotes, a quote inside doubled.
    split() reads that back exactly, and reads a plain line of words separated
    by blanks too.

    A second start runs in a working folder of its own: a file named
    relative to it is made absolute there, before it is handed over.

    Pure functions; any thread.
*/
namespace ordo
{
struct CommandLineFiles
{
    /** One line holding these words, each in double quotes. */
    static juce::String join (const juce::StringArray& words);

    /** The words of a line: separated by blanks outside quotes; inside double
        quotes a doubled quote is one quote.
    */
    static juce::StringArray split (const juce::String& line);

    /** The files among the words, in their order, made absolute against
        workingDirectory. Every word is a file, except that before a "--"
        a word starting with "-" is an option (the editor has none, so it is
        passed over); an empty word names nothing.
    */
    static juce::Array<juce::File> filesIn (const juce::StringArray& words, const juce::File& workingDirectory);
};
} // namespace ordo

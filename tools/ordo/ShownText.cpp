/*
 * Passes text from outside through the core's printable filters, with limits of their own for
 * paths and addresses; the File and URL overloads turn their argument into text first.
 */
#include "ShownText.h"

#include "io/PrintableText.h"

namespace ordo::cli
{
namespace
{
constexpr int pathLimit = 4096;
constexpr int addressLimit = 2048;
} // namespace

juce::String shown (const juce::String& text)
{
    return ordo::printableText (text);
}

juce::String shownPath (const juce::String& path)
{
    return ordo::printableText (path, pathLimit);
}

juce::String shownPath (const juce::File& file)
{
    return shownPath (file.getFullPathName());
}

juce::String shownAddress (const juce::String& address)
{
    return ordo::printableText (address, addressLimit);
}

juce::String shownAddress (const juce::URL& url)
{
    // The false leaves the GET parameters out of the text.
    return shownAddress (url.toString (false));
}

juce::String shownMessage (const juce::Result& result)
{
    return ordo::printableMessage (result);
}
} // namespace ordo::cli

#include "PrintableText.h"

namespace ordo
{
namespace
{
bool mustBeHidden (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) // C0, DEL and C1 controls, ESC and CSI among them
           || (c >= 0x200B && c <= 0x200F)      // zero-width characters and direction marks
           || (c >= 0x2028 && c <= 0x202E)      // line and paragraph separators, embeddings, overrides
           || (c >= 0x2060 && c <= 0x2069)      // word joiner, invisible operators, isolates
           || c == 0xFEFF;                      // zero-width no-break space
}
} // namespace

juce::String printableText (const juce::String& text, int maxLength)
{
    maxLength = juce::jmax (4, maxLength);
    const auto length = text.length();
    const auto kept = length > maxLength ? maxLength - 3 : length;

    juce::String result;
    result.preallocateBytes ((size_t) kept * 4 + 4);

    auto p = text.getCharPointer();
    for (int i = 0; i < kept; ++i)
    {
        const auto c = p.getAndAdvance();
        result << (mustBeHidden (c) ? juce::juce_wchar ('?') : c);
    }

    if (length > maxLength)
        result << "...";

    return result;
}
juce::String printableMessage (const juce::Result& failure)
{
    return printableText (failure.getErrorMessage(), printableMessageLimit);
}
} // namespace ordo

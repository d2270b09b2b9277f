#include "PlainDecimal.h"

namespace ordo
{
std::optional<int> readPlainDecimal (const juce::String& text, int largest, LeadingZeros leadingZeros)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return std::nullopt;

    if (leadingZeros == LeadingZeros::refused && text.length() > 1 && text[0] == '0')
        return std::nullopt;

    juce::int64 value = 0;

    for (const auto digit : text)
    {
        value = value * 10 + (digit - '0');

        if (value > largest)
            return std::nullopt;
    }

    return (int) value;
}
} // namespace ordo

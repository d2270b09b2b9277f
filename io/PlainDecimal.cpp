#include "PlainDecimal.h"

namespace ordo
{
std::optional<juce::int64> readPlainDecimal64 (const juce::String& text, juce::int64 largest, LeadingZeros leadingZeros)
{
    if (text.isEmpty() || largest < 0)
        return std::nullopt;

    if (leadingZeros == LeadingZeros::refused && text.length() > 1 && text[0] == '0')
        return std::nullopt;

    juce::int64 value = 0;

    for (const auto character : text)
    {
        if (character < '0' || character > '9')
            return std::nullopt;

        const auto digit = (juce::int64) (character - '0');

        // value * 10 + digit > largest, asked without computing it: near the
        // top of the 64-bit range the product itself would overflow.
        if (digit > largest || value > (largest - digit) / 10)
            return std::nullopt;

        value = value * 10 + digit;
    }

    return value;
}

std::optional<int> readPlainDecimal (const juce::String& text, int largest, LeadingZeros leadingZeros)
{
    const auto value = readPlainDecimal64 (text, largest, leadingZeros);

    if (! value.has_value())
        return std::nullopt;

    return (int) *value;
}
} // namespace ordo

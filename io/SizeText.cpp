/*
 * Writes a byte count as text, in whole MiB where it divides evenly and otherwise in grouped
 * digits.
 */
#include "SizeText.h"

namespace ordo
{
juce::String sizeText (juce::int64 bytes)
{
    constexpr juce::int64 mebibyte = 1024 * 1024;

    if (bytes > 0 && bytes % mebibyte == 0)
        return juce::String (bytes / mebibyte) + " MiB";

    const auto sign = bytes < 0 ? juce::String ("-") : juce::String();
    auto digits = juce::String (bytes).trimCharactersAtStart ("-");

    // For 1234567, i is 4 and then 1, giving 1234,567 and then 1,234,567.
    for (auto i = digits.length() - 3; i > 0; i -= 3)
        digits = digits.substring (0, i) + "," + digits.substring (i);

    return sign + digits + (bytes == 1 ? " byte" : " bytes");
}
} // namespace ordo

/*
 * Turns bytes and values into hex text, four bits at a time through one digit table.
 */
#include "HexText.h"

namespace ordo
{
namespace
{
constexpr const char* hexDigits = "0123456789ABCDEF";
} // namespace

juce::String hexBytes (const void* data, size_t size)
{
    if (size == 0)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    std::string text;
    text.reserve (size * 3);

    for (size_t i = 0; i < size; ++i)
    {
        if (i > 0)
            text += ' ';

        text += hexDigits[bytes[i] >> 4];
        text += hexDigits[bytes[i] & 0x0F];
    }

    return juce::String (text);
}

juce::String hexValue (juce::uint32 value, int digits)
{
    std::string text;

    // Digits come lowest first, so each goes in front; the body runs once even for 0, giving "0".
    do
    {
        text.insert (text.begin(), hexDigits[value & 0x0F]);
        value >>= 4;
    } while (value != 0);

    // Compared as int, so a negative digits pads nothing; 0x0A with 2 grows from "A" to "0A".
    if ((int) text.size() < digits)
        text.insert (0, (size_t) digits - text.size(), '0');

    return juce::String (text);
}
} // namespace ordo

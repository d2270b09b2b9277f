#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/*  Numbers as Ordo reads them from outside: mapping files, the command line,
    the firmware catalogue, a server's headers, names the system gives. Only
    plain decimal counts: ASCII digits and nothing else, so no sign, blank,
    point, exponent, hex prefix or digits of another script. The framework's
    own number reading takes "79abc", " 79" and "+79" for 79, and lets
    "4294967375" wrap round to 79; a number read here is the number the text
    shows, or none.

    Called on any thread; keeps no state.
*/
namespace ordo
{
/** Whether a number may be written with leading zeros ("079"). */
enum class LeadingZeros
{
    allowed,
    refused,
};

/** The value of a plain decimal number from 0 to `largest`, or nothing for
    any other text and for a larger value; reading stops as soon as the
    value passes `largest`, so no length of digits overflows. With leading
    zeros refused, "0" is the only number that starts with a 0.
*/
std::optional<int>
readPlainDecimal (const juce::String& text, int largest, LeadingZeros leadingZeros = LeadingZeros::allowed);

/** The same for counts that pass 32 bits: sizes in bytes. */
std::optional<juce::int64>
readPlainDecimal64 (const juce::String& text, juce::int64 largest, LeadingZeros leadingZeros = LeadingZeros::allowed);
} // namespace ordo

/*
 * Feeds a table of short texts to the two decimal readers and compares each answer with the row's
 * expected value. A single loop drives both: the 64-bit reader sees each row, and the int reader
 * sees only the rows whose limit fits an int. The same expectation serves both, so the two must
 * agree wherever both run.
 */
#include "io/PlainDecimal.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

/*  The one reading of numbers from outside: each text either is the number
    it shows, within the caller's largest, or is none.
*/
namespace
{
using ordo::LeadingZeros;

constexpr auto int64Max = std::numeric_limits<juce::int64>::max();

struct Case
{
    const char* text;
    // Inclusive: with 127 here, "127" is read and "128" is refused.
    juce::int64 largest;
    // Refusing leading zeros still lets a lone "0" through as 0, while "00" and "079" give
    // nothing.
    LeadingZeros leadingZeros;
    // Empty means refused, which is distinct from a reading of 0.
    std::optional<juce::int64> expected;
};

// Overflow is judged by value, not by digit count: zeros followed by 79 run longer than int64Max
// yet still read as 79.
const std::vector<Case> cases = {
    { "79", 127, LeadingZeros::allowed, 79 },
    { "0", 127, LeadingZeros::allowed, 0 },
    { "0", 127, LeadingZeros::refused, 0 },
    { "079", 127, LeadingZeros::allowed, 79 },
    { "079", 127, LeadingZeros::refused, std::nullopt },
    { "00", 127, LeadingZeros::refused, std::nullopt },
    { "127", 127, LeadingZeros::allowed, 127 },
    { "128", 127, LeadingZeros::allowed, std::nullopt },
    { "5", 0, LeadingZeros::allowed, std::nullopt },
    { "0", 0, LeadingZeros::allowed, 0 },
    { "", 127, LeadingZeros::allowed, std::nullopt },
    { "+79", 127, LeadingZeros::allowed, std::nullopt },
    { "-0", 127, LeadingZeros::allowed, std::nullopt },
    { " 79", 127, LeadingZeros::allowed, std::nullopt },
    { "79 ", 127, LeadingZeros::allowed, std::nullopt },
    { "79abc", 127, LeadingZeros::allowed, std::nullopt },
    { "7.9", 127, LeadingZeros::allowed, std::nullopt },
    { "0x4F", 127, LeadingZeros::allowed, std::nullopt },
    { "\xd9\xa7\xd9\xa9", 127, LeadingZeros::allowed, std::nullopt },         // Arabic-Indic 7 and 9
    { "\xef\xbc\x97\xef\xbc\x99", 127, LeadingZeros::allowed, std::nullopt }, // full-width 7 and 9
    // Wraps round to 79 in 32 bits, and to 79 in 64 bits.
    { "4294967375", std::numeric_limits<int>::max(), LeadingZeros::allowed, std::nullopt },
    { "18446744073709551695", int64Max, LeadingZeros::allowed, std::nullopt },
    { "9223372036854775807", int64Max, LeadingZeros::allowed, int64Max },
    { "9223372036854775808", int64Max, LeadingZeros::allowed, std::nullopt },
    { "0000000000000000000000000079", int64Max, LeadingZeros::allowed, 79 },
    { "999999999999999", 999'999'999'999'999, LeadingZeros::allowed, 999'999'999'999'999 },
    { "1000000000000000", 999'999'999'999'999, LeadingZeros::allowed, std::nullopt },
};

TEST (PlainDecimal, ReadsOnlyTheNumberTheTextShows)
{
    for (const auto& c : cases)
    {
        // The non-ASCII digit rows are UTF-8 bytes, so they must be decoded as such to reach the
        // readers as digit characters.
        const auto text = juce::String::fromUTF8 (c.text);
        SCOPED_TRACE (juce::String ("\"") + text + "\" up to " + juce::String (c.largest));

        EXPECT_EQ (ordo::readPlainDecimal64 (text, c.largest, c.leadingZeros), c.expected);

        // A larger limit, such as int64Max, would not survive the cast to int below.
        if (c.largest <= std::numeric_limits<int>::max())
        {
            // No expected value exceeds its row's limit, so this narrowing keeps the number
            // intact.
            const auto expected = c.expected.has_value() ? std::optional<int> ((int) *c.expected) : std::nullopt;
            EXPECT_EQ (ordo::readPlainDecimal (text, (int) c.largest, c.leadingZeros), expected);
        }
    }
}
} // namespace

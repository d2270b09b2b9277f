#include "io/SizeText.h"

#include <gtest/gtest.h>

#include <vector>

/*  The one way a size reaches a message: whole MiB as such, anything else in
    bytes with the thousands grouped.
*/
namespace
{
TEST (SizeText, WholeMebibytesOrGroupedBytes)
{
    struct Case
    {
        juce::int64 bytes;
        const char* expected;
    };

    const std::vector<Case> cases = {
        { 0, "0 bytes" },
        { 1, "1 byte" },
        { 2, "2 bytes" },
        { 999, "999 bytes" },
        { 1000, "1,000 bytes" },
        { 1023, "1,023 bytes" },
        { 1024, "1,024 bytes" },
        { 4096, "4,096 bytes" },
        { 63487, "63,487 bytes" },
        { 65536, "65,536 bytes" },
        { 1024 * 1024, "1 MiB" },
        { 1024 * 1024 - 1, "1,048,575 bytes" },
        { 1024 * 1024 + 1, "1,048,577 bytes" },
        { 8 * 1024 * 1024, "8 MiB" },
        { 1234567890123, "1,234,567,890,123 bytes" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ordo::sizeText (c.bytes), c.expected) << c.bytes;
}
} // namespace

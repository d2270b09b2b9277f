/*
 * Checks both formatters against tables of inputs and expected strings, and names the expected
 * string when a row fails.
 */
#include "io/HexText.h"

#include <gtest/gtest.h>

#include <vector>

/*  The one way bytes and code values are shown to people: upper case,
    two digits a byte, one blank between bytes.
*/
namespace
{
TEST (HexText, BytesAreTwoUpperCaseDigitsApartByOneBlank)
{
    struct Case
    {
        std::vector<juce::uint8> bytes;
        const char* expected;
    };

    const std::vector<Case> cases = {
        { {}, "" },
        { { 0x00 }, "00" },
        { { 0x0A }, "0A" },
        { { 0xF0, 0x1D, 0x03 }, "F0 1D 03" },
        { { 0xFF, 0x7F, 0x80, 0x00, 0xab }, "FF 7F 80 00 AB" },
    };

    // The first row passes a length of zero, where data() may be null, and expects an empty
    // string.
    for (const auto& c : cases)
        EXPECT_EQ (ordo::hexBytes (c.bytes.data(), c.bytes.size()), c.expected) << c.expected;
}

TEST (HexText, AValueHasAtLeastItsDigits)
{
    struct Case
    {
        juce::uint32 value;
        int digits;
        const char* expected;
    };

    // The digit count is a minimum: 0x5 with 2 is padded to "05", while 0x12C with 2 keeps its
    // three digits.
    const std::vector<Case> cases = {
        { 0, 2, "00" },
        { 0x5, 2, "05" },
        { 0xAB, 2, "AB" },
        { 0x12C, 2, "12C" },
        { 0xD800, 4, "D800" },
        { 0x7, 4, "0007" },
        { 0x10FFFF, 4, "10FFFF" },
        { 0, 1, "0" },
        { 0xFFFFFFFF, 2, "FFFFFFFF" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ordo::hexValue (c.value, c.digits), c.expected) << c.expected;
}
} // namespace

#include "upgrader/ProductId.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
struct PortNameCase
{
    const char* portName;
    int expectedId;
};

// Port names that sit on the edges of the rules: names that contain the name
// of a lesser product, names where "?" has no character to take, and the
// variants that only the order of the rules tells apart.
constexpr PortNameCase portNameCases[] = {
    // 'mira pro xs' contains 'mira pro x' and 'mira pro'.
    { "Mira Pro XS", 130 },
    { "Mira Pro X", 94 },
    { "Mira Pro", 79 },
    { "2- Mira Pro XS MIDI 1", 130 },
    { "Mira Pro X Port 2", 94 },
    { "Mira Pro G2", 176 },
    { "Mira-Pro-G2", 176 },
    { "MiraProG2", 2000 },
    { "Mira Ex G2", 177 },
    { "Mira Ex", 89 },
    { "MiraEx", 2000 },

    // "+" is a plain character; "?" needs exactly one character.
    { "Dais M+", 156 },
    { "Dais M", 117 },
    { "Dais-M+", 156 },
    { "DaisM", 2000 },
    { "Dais X+", 161 },
    { "Dais X", 118 },
    { "Dais B+", 170 },
    { "Dais B", 2000 },
    { "Dais Air", 186 },
    { "DaisNano", 179 },
    { "Dais Nano", 2000 },

    // The VST and (RZ-III) variants before the plain S models.
    { "Tonda 3S VST", 133 },
    { "Tonda 4S (RZ-III)", 134 },
    { "Tonda 6S (RZ III)", 136 },
    { "Tonda 8S VST", 137 },
    { "Tonda 3SVST", 111 },
    { "Tonda 4S", 112 },
    { "Tonda 8S", 126 },
    { "Tonda 3X", 147 },
    { "Tonda 8X", 151 },
    { "Tonda 3 Nano", 141 },
    { "Tonda 8 Nano", 145 },

    // The plain models need a character inside the product word.
    { "Ton Da 5", 103 },
    { "Ton-Da 8", 125 },
    { "Tonda 3", 2000 },
    { "Tonda 8", 2000 },

    // Case and surrounding blanks do not matter.
    { "MIRA PRO XS", 130 },
    { "mira pro x", 94 },
    { "DAISNANO", 179 },
    { "  Dais Air\t", 186 },
    { " tonda 4s (rz-iii) ", 134 },

    { "", 2000 },
    { "Some Other Keyboard", 2000 },
};
} // namespace

TEST (ProductId, PortNamesFollowTheRulesInOrder)
{
    for (const auto& testCase : portNameCases)
    {
        SCOPED_TRACE (testCase.portName);
        const auto product = varo::productIdFromPortName (testCase.portName);

        EXPECT_EQ (product.getId(), testCase.expectedId);
        EXPECT_EQ (product.isUnrecognised(), testCase.expectedId == 2000);
    }
}

TEST (ProductId, EveryProductHasItsName)
{
    const std::pair<int, const char*> products[] = {
        { 79, "MiraPro" },
        { 89, "MiraEx" },
        { 94, "MiraPro X" },
        { 101, "Tonda 3" },
        { 102, "Tonda 4" },
        { 103, "Tonda 5" },
        { 104, "Tonda 6" },
        { 110, "Tonda S" },
        { 111, "Tonda 3S" },
        { 112, "Tonda 4S" },
        { 113, "Tonda 5S" },
        { 114, "Tonda 6S" },
        { 117, "Dais M" },
        { 118, "Dais X" },
        { 125, "Tonda 8" },
        { 126, "Tonda 8S" },
        { 130, "MiraPro XS" },
        { 133, "Tonda 3S (Rallo III)" },
        { 134, "Tonda 4S (Rallo III)" },
        { 135, "Tonda 5S (Rallo III)" },
        { 136, "Tonda 6S (Rallo III)" },
        { 137, "Tonda 8S (Rallo III)" },
        { 141, "Tonda 3 Nano" },
        { 142, "Tonda 4 Nano" },
        { 143, "Tonda 5 Nano" },
        { 144, "Tonda 6 Nano" },
        { 145, "Tonda 8 Nano" },
        { 147, "Tonda 3X" },
        { 148, "Tonda 4X" },
        { 149, "Tonda 5X" },
        { 150, "Tonda 6X" },
        { 151, "Tonda 8X" },
        { 156, "Dais M+" },
        { 161, "Dais X+" },
        { 170, "Dais B+" },
        { 176, "MiraPro G2" },
        { 177, "MiraEx G2" },
        { 179, "DaisNano" },
        { 186, "Dais Air" },

        { 2000, "Unknown" },
        { 80, "Unknown" },
        { 0, "Unknown" },
        { -1, "Unknown" },
    };

    for (const auto& [id, name] : products)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (varo::productName (id), name);
        EXPECT_EQ (varo::ProductId (id).getName(), name);
    }
}

TEST (ProductId, DefaultIsUnrecognised)
{
    constexpr varo::ProductId unknown;
    static_assert (unknown.isUnrecognised() && ! unknown.isRecognised());
    static_assert (unknown == varo::ProductId (2000));
    static_assert (varo::ProductId (79).isRecognised());

    EXPECT_EQ (unknown.getName(), "Unknown");
    EXPECT_TRUE (varo::productIdFromPortName ("Mira Pro") == varo::ProductId (79));
}

#include "ProductId.h"

#include "platform/CombinedMidiPortSystem.h"

namespace varo
{
namespace
{
struct ProductEntry
{
    int id;
    const char* name;
};

// clang-format off
constexpr ProductEntry productTable[] = {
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
    { 176, "MiraPro G2" },
    { 177, "MiraEx G2" },
    { 186, "Dais Air" },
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
    { 179, "DaisNano" },
};
// clang-format on

struct PortNameRule
{
    const char* pattern;
    int id;
};

// Tried in this order: a name that contains 'mira pro xs' also contains
// 'mira pro x' and 'mira pro', and 'tonda 3s vst' also contains 'tonda 3s',
// so the more specific rule stands first. "?" needs exactly one character:
// the last group matches 'ton-da 3' but not 'tonda 3'.
// clang-format off
constexpr PortNameRule portNameRules[] = {
    { "*mira pro xs*", 130 },
    { "*mira pro x*", 94 },
    { "*mira?pro?g2*", 176 },
    { "*mira?ex*g2*", 177 },
    { "*mira pro*", 79 },
    { "*mira ex*", 89 },
    { "*dais?m+*", 156 },
    { "*dais?m*", 117 },
    { "*dais?x+*", 161 },
    { "*dais?x*", 118 },
    { "*dais?b+*", 170 },
    { "*dais?air*", 186 },
    { "*daisnano*", 179 },
    { "*tonda?3x*", 147 },
    { "*tonda?4x*", 148 },
    { "*tonda?5x*", 149 },
    { "*tonda?6x*", 150 },
    { "*tonda?8x*", 151 },
    { "*tonda?3s?vst*", 133 },
    { "*tonda?3s?(rz?iii)*", 133 },
    { "*tonda?4s?vst*", 134 },
    { "*tonda?4s?(rz?iii)*", 134 },
    { "*tonda?5s?vst*", 135 },
    { "*tonda?5s?(rz?iii)*", 135 },
    { "*tonda?6s?vst*", 136 },
    { "*tonda?6s?(rz?iii)*", 136 },
    { "*tonda?8s?vst*", 137 },
    { "*tonda?8s?(rz?iii)*", 137 },
    { "*tonda?3s*", 111 },
    { "*tonda?4s*", 112 },
    { "*tonda?5s*", 113 },
    { "*tonda?6s*", 114 },
    { "*tonda?8s*", 126 },
    { "*tonda?3?nano*", 141 },
    { "*tonda?4?nano*", 142 },
    { "*tonda?5?nano*", 143 },
    { "*tonda?6?nano*", 144 },
    { "*tonda?8?nano*", 145 },
    { "*ton?da?3*", 101 },
    { "*ton?da?4*", 102 },
    { "*ton?da?5*", 103 },
    { "*ton?da?6*", 104 },
    { "*ton?da?8*", 125 },
};
// clang-format on
} // namespace

juce::String productName (int id)
{
    for (const auto& entry : productTable)
        if (entry.id == id)
            return entry.name;

    return "Unknown";
}

ProductId productIdFromPortName (const juce::String& portName)
{
    // A second unit of the same kind is listed as "NAME (2)": the same product.
    const auto name = ordo::portNameWithoutNumber (portName.trim()).toLowerCase().trim();

    for (const auto& rule : portNameRules)
        if (name.matchesWildcard (rule.pattern, true))
            return ProductId (rule.id);

    return ProductId (unrecognisedProductId);
}
} // namespace varo

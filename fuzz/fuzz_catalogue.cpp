#include "FuzzTarget.h"
#include "upgrader/FirmwareCatalogue.h"

#include <cstddef>
#include <cstdint>

/*  Arbitrary bytes as the body of a catalogue document from a firmware
    server, read and filtered for several products. Whatever the body, the
    result is ok with the product's entries or a failure with the upgrader's
    text and no entries. Once a body has been read, every entry kept is the
    product's, none of the product's is lost, and they keep the document's
    order.
*/
namespace
{
/** The products whose entries are kept: ids of the real catalogues' entries
    and one that none has.
*/
constexpr int productIds[] = { 79, 89, 94, 130, 101, 0 };

/** The document's entries for the product, read again on their own; only for
    a body that parseFirmwareCatalogue() read.
*/
juce::Array<juce::ValueTree> entriesFor (const juce::MemoryBlock& body, int productId)
{
    const auto document = juce::parseXML (juce::String::createStringFromData (body.getData(), (int) body.getSize()));
    ORDO_FUZZ_REQUIRE (document != nullptr);

    // An entry is the product's when its pid is the product id as decimal
    // writes it: no sign, blank, leading zero or anything after the digits.
    juce::Array<juce::ValueTree> entries;
    for (const auto& entry : juce::ValueTree::fromXml (*document))
        if (entry["pid"].toString() == juce::String (productId))
            entries.add (entry);

    return entries;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock body (data, size);

    for (const auto productId : productIds)
    {
        // A catalogue with an entry already, as a second fetch finds it.
        juce::ValueTree catalogue ("firmwares");
        catalogue.appendChild (juce::ValueTree ("firmware", { { "pid", productId } }), nullptr);

        const auto result = varo::parseFirmwareCatalogue (body, productId, catalogue);
        const auto message = result.getErrorMessage();

        if (result.failed())
        {
            ORDO_FUZZ_REQUIRE (catalogue.getNumChildren() == 0);
            ORDO_FUZZ_REQUIRE (message == varo::CatalogueText::noMatch ||
                               message.startsWith (juce::String (varo::CatalogueText::unreadable) + " ("));
        }

        if (result.wasOk() || message == varo::CatalogueText::noMatch)
        {
            const auto expected = entriesFor (body, productId);
            ORDO_FUZZ_REQUIRE (result.wasOk() == ! expected.isEmpty());
            ORDO_FUZZ_REQUIRE (catalogue.getNumChildren() == expected.size());

            for (int i = 0; i < expected.size(); ++i)
            {
                const auto entry = catalogue.getChild (i);
                ORDO_FUZZ_REQUIRE (entry["pid"].toString() == juce::String (productId));
                ORDO_FUZZ_REQUIRE (entry.isEquivalentTo (expected[i]));
            }
        }
    }

    return 0;
}

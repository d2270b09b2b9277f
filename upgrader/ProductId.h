#pragma once

#include <juce_core/juce_core.h>

namespace varo
{
/*  The maker's devices are told apart by a numeric product id; a MIDI port's
    name tells which product is behind it. Pure functions, callable from any
    thread.
*/

/** The id of a product that is not recognised. */
constexpr int unrecognisedProductId = 2000;

/** The name of a product id; "Unknown" for an id not in the product table. */
juce::String productName (int id);

/** A product id as a value. */
class ProductId
{
public:
    constexpr ProductId() noexcept = default;
    constexpr explicit ProductId (int productId) noexcept
        : id (productId)
    {
    }

    constexpr int getId() const noexcept { return id; }
    constexpr bool isUnrecognised() const noexcept { return id == unrecognisedProductId; }
    constexpr bool isRecognised() const noexcept { return ! isUnrecognised(); }
    juce::String getName() const { return productName (id); }

    constexpr bool operator== (const ProductId&) const noexcept = default;

private:
    int id = unrecognisedProductId;
};

/** Recognises the product behind a MIDI port from the port's name. The name is
    read without the " (N)" of a second unit listed by the same name,
    lower-cased and trimmed, then tried against the port-name rules in order;
    the first rule that matches gives the id (the more specific rules come
    first). A name that matches no rule gives the unrecognised id.
*/
ProductId productIdFromPortName (const juce::String& portName);
} // namespace varo

#pragma once

#include <juce_core/juce_core.h>

namespace ordo::cli
{
/** The words of one command, after the command word, read once as the
    command declares its options. Options take their value as
    "--name VALUE" or "--name=VALUE"; flags take none. An option with an
    optional value takes the next word only when it does not start with "-".
    Anything else that starts with "-" is refused, so that a mistyped option
    never passes for a file name; after "--" every word is an operand,
    however it starts.

    A wrong command line (an unknown option, a missing value, an option or
    flag given twice, a value for a flag, a number out of range) ends the
    command with a usage error. Any thread; each parser is used by one.
*/
class OptionParser final
{
public:
    /** Reads args: the command word first, then its arguments; the
        command's options that take a value, its flags, and its options whose
        value may be left out.
    */
    OptionParser (const juce::StringArray& args,
                  const juce::StringArray& withValue,
                  const juce::StringArray& flags = {},
                  const juce::StringArray& withOptionalValue = {});

    bool has (const juce::String& name) const;

    /** The option's value as typed; fallback when it is not given. */
    juce::String option (const juce::String& name, const juce::String& fallback = {}) const;

    /** A number option as typed, read as plain decimal (no sign, blank, hex
        or exponent), from lowest to highest; fallback when it is not given.
        `what` names it in the refusal ("the product id").
    */
    int number (const juce::String& name, const juce::String& what, int lowest, int highest, int fallback) const;

    /** The operands, in order. */
    const juce::StringArray& operands() const { return positional; }

private:
    juce::StringArray positional;
    juce::StringPairArray options { false };
};
} // namespace ordo::cli

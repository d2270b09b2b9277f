/*
 * Sorts the words of a command into operands and options in one left-to-right pass in the
 * constructor; the accessors then only look them up. A wrong word ends the pass through
 * usageError, which throws, so a parser that exists holds only declared options, each given once.
 * Ranges are checked later, when number() is called.
 */
#include "OptionParser.h"

#include "CommandFailure.h"
#include "ShownText.h"

#include "io/PlainDecimal.h"

#include <limits>

namespace ordo::cli
{
OptionParser::OptionParser (const juce::StringArray& args,
                            const juce::StringArray& withValue,
                            const juce::StringArray& flags,
                            const juce::StringArray& withOptionalValue)
{
    const auto command = args[0];
    auto optionsEnded = false;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& text = args[i];

        if (optionsEnded || ! text.startsWith ("-"))
        {
            positional.add (text);
            continue;
        }

        if (text == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Only the first "=" splits: "--out=a=b" gives the name "--out" and the value "a=b".
        const auto name = text.upToFirstOccurrenceOf ("=", false, false);
        const auto hasValue = text.containsChar ('=');

        if (flags.contains (name))
        {
            if (options.containsKey (name))
                usageError (name + " given twice");

            if (hasValue)
                usageError ("option '" + name + "' takes no value");

            options.set (name, {});
            continue;
        }

        const auto valueIsOptional = withOptionalValue.contains (name);

        if (! valueIsOptional && ! withValue.contains (name))
            usageError ("unknown option '" + shown (name) + "' for '" + command + "'");

        if (options.containsKey (name))
            usageError ("option '" + name + "' given twice");

        if (hasValue)
        {
            options.set (name, text.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (valueIsOptional)
        {
            // With no value the option is stored empty, so has() is true and option() gives an
            // empty text, not the fallback.
            const auto valueFollows = i + 1 < args.size() && ! args[i + 1].startsWith ("-");
            options.set (name, valueFollows ? args[++i] : juce::String());
        }
        else
        {
            if (i + 1 >= args.size())
                usageError ("option '" + name + "' needs a value");

            // Taken whatever it starts with, so "-5" or even "--" can be a value; ++i keeps the
            // loop from reading it again.
            options.set (name, args[++i]);
        }
    }
}

bool OptionParser::has (const juce::String& name) const
{
    return options.containsKey (name);
}

juce::String OptionParser::option (const juce::String& name, const juce::String& fallback) const
{
    return options.getValue (name, fallback);
}

int OptionParser::number (
    const juce::String& name, const juce::String& what, int lowest, int highest, int fallback) const
{
    // The fallback is not held to the range, so a caller can pass one outside it to tell that the
    // option was not given.
    if (! has (name))
        return fallback;

    const auto text = option (name);
    const auto value = ordo::readPlainDecimal (text, highest);

    // The upper bound went to the reader, so only lowest is compared here.
    if (! value.has_value() || *value < lowest)
        usageError (name + ": " + what + " must be a number from " + juce::String (lowest) +
                    (highest < std::numeric_limits<int>::max() ? " to " + juce::String (highest) : juce::String()) +
                    ", not '" + shown (text) + "'");

    return *value;
}
} // namespace ordo::cli

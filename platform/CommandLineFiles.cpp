#include "CommandLineFiles.h"

namespace ordo
{
juce::String CommandLineFiles::join (const juce::StringArray& words)
{
    juce::StringArray quoted;

    for (const auto& word : words)
        quoted.add ("\"" + word.replace ("\"", "\"\"") + "\"");

    return quoted.joinIntoString (" ");
}

juce::StringArray CommandLineFiles::split (const juce::String& line)
{
    juce::StringArray words;
    juce::String word;
    bool inWord = false;
    bool inQuotes = false;

    for (auto p = line.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (inQuotes)
        {
            if (c != '"')
                word += c;
            else if (*p == '"')
                word += p.getAndAdvance();
            else
                inQuotes = false;
        }
        else if (c == '"')
        {
            inWord = inQuotes = true;
        }
        else if (juce::CharacterFunctions::isWhitespace (c))
        {
            if (inWord)
                words.add (word);

            word.clear();
            inWord = false;
        }
        else
        {
            word += c;
            inWord = true;
        }
    }

    if (inWord)
        words.add (word);

    return words;
}

juce::Array<juce::File> CommandLineFiles::filesIn (const juce::StringArray& words, const juce::File& workingDirectory)
{
    juce::Array<juce::File> files;
    bool optionsEnded = false;

    for (const auto& word : words)
    {
        if (! optionsEnded && word == "--")
        {
            optionsEnded = true;
            continue;
        }

        if (word.isEmpty() || (! optionsEnded && word.startsWithChar ('-')))
            continue;

        // Joined by hand rather than through getChildFile(), which takes a
        // name starting with "~" for someone's home folder: here it is a
        // file in the working folder, as the shell that started us meant.
        const auto absolute = juce::File::isAbsolutePath (word) && ! word.startsWithChar ('~');
        files.add (
            juce::File (absolute ? word : workingDirectory.getFullPathName().trimCharactersAtEnd ("/") + "/" + word));
    }

    return files;
}
} // namespace ordo

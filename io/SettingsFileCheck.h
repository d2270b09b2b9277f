#pragma once

#include <juce_core/juce_core.h>

namespace ordo
{
/*  Looks at a settings file in the framework's packed format (the one its
    PropertiesFile writes as storeAsCompressedBinary) before the framework
    opens it. The framework would block for ever opening a FIFO there,
    unpack a small file into any size, and, when it cannot read a file,
    write a new one over it, losing every setting the old one held.

    So a file is first read here, only if it is a regular file, up to a
    limit, and unpacked no further than the limit. A file that is not a
    regular file is neither read nor written: the settings are not saved. A
    regular file that cannot be read, or is not a whole settings file, is
    moved aside (see moveAside(): earlier ones are kept, so that one bad start
    cannot erase the evidence of another) for the user to look at, and a new
    file is written in its place.

    Called on any thread; each check is used once, on one thread.
*/
class SettingsFileCheck
{
public:
    /** The most read of a file, and unpacked from it: far above any real
        settings file (the four modes unpack to about 30 KiB).
    */
    static constexpr juce::int64 sizeLimit = 8 * 1024 * 1024;

    enum class Verdict
    {
        noFile,     ///< nothing is there: the framework writes a new file
        good,       ///< a whole settings file: the framework reads it and keeps its settings
        movedAside, ///< it could not be used and is now a ".bad" file: the framework writes a new one
        leftAlone   ///< not to be read or written: the settings are not saved
    };

    /** xmlKeys: the settings whose values must each be one XML document. */
    SettingsFileCheck (const juce::File& file, const juce::StringArray& xmlKeys);

    /** Looks at the file, moving it aside when it cannot be used. */
    Verdict run();

    /** What was wrong and what was done, naming the file (and the ".bad" file
        where it went), starting in lower case; empty when nothing was wrong.
    */
    const juce::String& getMessage() const noexcept { return message; }

    /** How many files moved aside are kept beside a settings file. */
    static constexpr int asideCopiesKept = 5;

    /** The names a file that cannot be used may be moved to: beside it, ".bad"
        added to its name, then ".bad.2" to ".bad.5".
    */
    static juce::Array<juce::File> asideNamesFor (const juce::File& file);

    /** Moves a file that cannot be used to the first of its aside names where
        nothing stands. When every name is taken, the oldest of them that is a
        regular file (by its modification time) is deleted to make room; what
        is not a regular file there is never touched, and the move fails when
        only such things are left. Nothing is ever renamed over. Gives the
        name the file now has, or fails with the system's reason.
    */
    static juce::Result moveAside (const juce::File& file, juce::File& movedTo);

private:
    /** Why the regular file cannot be used, as a failure; ok for a whole settings file. */
    juce::Result checkContents() const;

    juce::Result checkSettings (const juce::MemoryBlock& unpacked) const;

    const juce::File file;
    const juce::StringArray xmlKeys;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileCheck)
};
} // namespace ordo

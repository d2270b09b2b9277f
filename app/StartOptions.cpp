#include "StartOptions.h"

#include "io/PrintableText.h"

#include <OrdoVersion.h>

juce::String StartOptions::usage()
{
    // Keep in step with the hand-written man page, resources/ordo-editor.1.
    return "Usage: ordo-editor [FILE]\n"
           "       ordo-editor -- FILE     (a file whose name starts with \"-\")\n"
           "The MIDI mapping editor for MiraPro and MiraEx control surfaces.\n"
           "\n"
           "Opens the editor's window; given a mapping file (.ordo), loads it as Load File\n"
           "does. Only one editor runs at a time: started again with a file, it hands the\n"
           "file to the editor that is already running, which comes to the front, and ends.\n"
           "\n"
           "  --help      show this text\n"
           "  --version   show the version\n"
           "\n"
           "Environment:\n"
           "  ORDO_SETTINGS_ROOT   keep the settings file (MiraProX.conf) under this folder\n"
           "                       instead of the shared or the home folder\n";
}

std::optional<int> StartOptions::answer (const juce::StringArray& words,
                                         const juce::File& workingDirectory,
                                         std::ostream& out,
                                         std::ostream& err)
{
    for (const auto& word : words)
    {
        // After "--" every word is a file, however it starts.
        if (word == "--")
            break;

        if (! word.startsWithChar ('-'))
            continue;

        if (word == "--version")
        {
            // One line, program and version, as `ordo --version` answers.
            out << "ordo-editor " << ORDO_VERSION << std::endl;
            return 0;
        }

        if (word == "--help" || word == "-h")
        {
            out << usage();
            out.flush();
            return 0;
        }
    }

    for (const auto& word : words)
    {
        if (word == "--")
            break;

        // Joined by hand, as CommandLineFiles does: a name starting with "~"
        // is a file in the working folder, not someone's home.
        if (word.startsWithChar ('-') &&
            ! juce::File (workingDirectory.getFullPathName().trimCharactersAtEnd ("/") + "/" + word).exists())
        {
            err << "ordo-editor: unknown option '" << ordo::printableText (word) << "'\n" << usage();
            err.flush();
            return 2;
        }
    }

    return std::nullopt;
}

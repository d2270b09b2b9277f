#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <ostream>

/*  The editor's own options, answered before the framework starts, so that
    `ordo-editor --version` and `--help` need no display and open no window.

    The editor's command line is otherwise a list of mapping files
    (ordo::CommandLineFiles): before "--", a word that starts with "-" is no
    file. Such a word is an error unless it is one of these options, or a
    file of that name exists (which the editor passes over, as it always
    has; "ordo-editor -- -old.ordo" opens it).

    Called once, on the main thread, before anything else.
*/
struct StartOptions
{
    /** The exit status when the command line is answered here (0 for
        --version and --help, 2 for an unknown option), with the answer
        written to out or err; nothing when the editor is to start.
    */
    static std::optional<int>
    answer (const juce::StringArray& words, const juce::File& workingDirectory, std::ostream& out, std::ostream& err);

    /** What --help prints. */
    static juce::String usage();
};

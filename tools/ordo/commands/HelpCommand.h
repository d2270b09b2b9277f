#pragma once

#include "tools/ordo/Command.h"

#include <iosfwd>
#include <vector>

namespace ordo::cli
{
/** ordo help: the list of commands, or one command and its options. Its
    table entry has no run function: the command line runs it, as it also
    answers "ordo", "ordo --help" and "ordo COMMAND --help".
*/
Command helpCommand();

/** The list of commands with their usage lines and summaries, each line
    starting with the program's name. Called on the thread of the run.
*/
void printOverview (const std::vector<Command>& commands, const juce::String& programName, std::ostream& out);

/** One command's usage line and summary, then its details. */
void printCommandDetails (const Command& command, const juce::String& programName, std::ostream& out);
} // namespace ordo::cli

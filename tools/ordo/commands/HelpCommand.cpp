#include "HelpCommand.h"

#include <algorithm>
#include <ostream>

namespace ordo::cli
{
namespace
{
/** " ordo show [--mode KEY]": the program as it was started, without its
    folder, then the usage.
*/
juce::String programAndUsage (const Command& command, const juce::String& programName)
{
    const auto program = programName.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    return " " + program + " " + command.usage;
}

/** The usage, then the summary in a column of its own; a usage too long for
    the column takes a line of its own.
*/
void printUsageAndSummary (const Command& command,
                           const juce::String& programName,
                           int summaryColumn,
                           std::ostream& out)
{
    const auto usage = programAndUsage (command, programName);

    if (usage.length() > summaryColumn)
        out << usage << std::endl << juce::String().paddedRight (' ', summaryColumn);
    else
        out << usage.paddedRight (' ', summaryColumn);

    out << command.summary << std::endl;
}
} // namespace

void printOverview (const std::vector<Command>& commands, const juce::String& programName, std::ostream& out)
{
    out << "ordo: the MiraPro/MiraEx mapping editor's jobs on the command line\n\n"
        << "Commands:\n";

    // The summaries line up two columns after the longest usage, but never
    // further right than column 40.
    int summaryColumn = 0;
    for (const auto& command : commands)
        summaryColumn = std::max (summaryColumn, programAndUsage (command, programName).length());

    summaryColumn = std::min (summaryColumn + 2, 40);

    for (const auto& command : commands)
        printUsageAndSummary (command, programName, summaryColumn, out);

    out << std::endl;
    out << "Run 'ordo COMMAND --help' for the options of one command." << std::endl;
}

void printCommandDetails (const Command& command, const juce::String& programName, std::ostream& out)
{
    const auto summaryColumn = std::min (programAndUsage (command, programName).length() + 3, 40);
    printUsageAndSummary (command, programName, summaryColumn, out);

    if (command.details.isNotEmpty())
        out << std::endl << command.details << std::endl;
}

Command helpCommand()
{
    return { "help", "help [COMMAND]", "Describes the commands, or one command and its options",
             "Without COMMAND, lists every command, as 'ordo' alone does; with COMMAND,\n"
             "describes it and its options. 'ordo COMMAND --help' does the same.\n"
             "'ordo --version' prints the version.\n"
             "\n"
             "In every command, the words after '--' are files or names, even those that\n"
             "start with '-': ordo validate -- -old.ordo",
             nullptr };
}
} // namespace ordo::cli

#include "CommandLine.h"

#include "CommandTable.h"
#include "ShownText.h"
#include "StandardOutput.h"
#include "commands/HelpCommand.h"

#include <OrdoVersion.h>

#include <iostream>

namespace ordo::cli
{
namespace
{
/** Whether the command's words ask for its help; words after "--" are
    operands.
*/
bool asksForHelp (const juce::StringArray& args)
{
    for (const auto& word : args)
    {
        if (word == "--")
            return false;

        if (word == "--help" || word == "-h")
            return true;
    }

    return false;
}

int runCommand (CommandContext& context, const juce::String& programName)
{
    const auto& args = context.args;
    auto& out = context.streams.out;
    const auto commands = commandTable();

    if (args.isEmpty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h")
    {
        if (args.size() < 2)
        {
            printOverview (commands, programName, out);
            return 0;
        }

        if (const auto* command = findCommand (commands, args[1]))
        {
            printCommandDetails (*command, programName, out);
            return 0;
        }

        usageError ("unknown command '" + shown (args[1]) + "'");
    }

    if (args[0] == "--version")
    {
        if (args.size() > 1)
            usageError ("'--version' takes no arguments");

        // One line, program and version, as help2man and packaging scripts expect.
        out << "ordo " << ORDO_VERSION << std::endl;
        return 0;
    }

    const auto* command = findCommand (commands, args[0]);

    if (command == nullptr)
        usageError ("unknown command '" + shown (args[0]) + "'");

    if (asksForHelp (args))
    {
        printCommandDetails (*command, programName, out);
        return 0;
    }

    return command->run (context);
}
} // namespace

int runCommandLine (const juce::StringArray& args, CommandStreams& streams, const juce::String& programName)
{
    CommandContext context (args, streams);
    int exitCode = 0;

    try
    {
        exitCode = runCommand (context, programName);
    }
    catch (const CommandFailure& failure)
    {
        streams.err << failure.message << std::endl;
        exitCode = failure.exitCode;
    }

    if (streams.standardOutput == nullptr)
    {
        streams.out.flush();
        return exitCode;
    }

    if (const auto reason = streams.standardOutput->flush(); reason.isNotEmpty() && ! context.outputFailureReported())
    {
        streams.err << "ordo: " << outputFailure (reason) << std::endl;
        exitCode = juce::jmax (exitCode, exitFailure);
    }

    return exitCode;
}

int run (int argc, const char* const* argv)
{
    StandardOutput output;
    CommandStreams streams { std::cin, std::cout, std::cerr, &output };

    // The words as the shell passed them: juce::ArgumentList would trim and
    // unquote them, so that " a.ordo " or "\"a.ordo\"" named another file.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Only the program's name: the help lines start with it.
    return runCommandLine (args, streams, argc > 0 ? juce::String::fromUTF8 (argv[0]) : juce::String ("ordo"));
}
} // namespace ordo::cli

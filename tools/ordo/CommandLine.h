#pragma once

#include "CommandFailure.h"
#include "CommandStreams.h"

#include <juce_core/juce_core.h>

/*  The ordo command line: the editor's jobs without a window. Every command
    writes its results to standard output and its errors to standard error.
    Exit codes: 0 done, 1 the job failed (a failed write to standard output
    among the failures), 2 the command line was wrong.

    The commands live in commands/, one file each; CommandTable lists them.
*/
namespace ordo::cli
{
/** Runs one command line: args are the words after the program's name, as
    typed; programName is the program as it was started (the help's lines
    start with it). Results go to streams.out, errors to streams.err; gives
    the exit code. Called on one thread, one run at a time (a command that
    stops on Ctrl-C catches SIGINT and SIGTERM while it runs).
*/
int runCommandLine (const juce::StringArray& args, CommandStreams& streams, const juce::String& programName = "ordo");

/** Runs the command line of the ordo program, argv as main() has it, on the
    process's standard streams; returns the process exit code. Called once,
    on the main thread.
*/
int run (int argc, const char* const* argv);
} // namespace ordo::cli

#pragma once

#include <juce_core/juce_core.h>

/*  The ordo command line: the editor's jobs without a window. Every command
    writes its results to standard output and its errors to standard error.
    Exit codes: 0 done, 1 the job failed (a failed write to standard output
    among the failures), 2 the command line was wrong.
*/
namespace ordo::cli
{
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

/** Runs the command line, argv as main() has it; returns the process exit
    code. Called once, on the main thread.
*/
int run (int argc, const char* const* argv);
} // namespace ordo::cli

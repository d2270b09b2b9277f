#pragma once

#include <juce_core/juce_core.h>

/*  How a command ends early: it throws a CommandFailure, which the command
    line catches, writes to standard error and turns into the exit code. Any
    thread that runs a command; keeps no state.
*/
namespace ordo::cli
{
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

/** The message for standard error (a line of its own) and the exit code. */
struct CommandFailure
{
    juce::String message;
    int exitCode = exitFailure;
};

/** The command line was wrong: exit 2, with a pointer to the help. */
[[noreturn]] void usageError (const juce::String& message);

/** The job could not be done: exit 1. */
[[noreturn]] void jobFailed (const juce::String& message);

/** The job was stopped by a signal: exit 128 + the signal's number, the
    shell's convention for a program ended by a signal.
*/
[[noreturn]] void stoppedBySignal (const juce::String& message, int signalNumber);
} // namespace ordo::cli

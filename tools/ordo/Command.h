#pragma once

#include "CommandStreams.h"

#include <juce_core/juce_core.h>

namespace ordo::cli
{
/** One run of one command: its words as typed (the command word first) and
    the streams it reads and writes. Lives for the run, on its thread.
*/
class CommandContext final
{
public:
    CommandContext (const juce::StringArray& words, CommandStreams& streamsToUse)
        : args (words)
        , streams (streamsToUse)
    {
    }

    /** Fails the job when some of its output could not be written: for the
        places where going on would be wrong (a question nobody saw, a line
        of the monitor that a reader that has gone will never get).
    */
    void checkOutput();

    /** Whether checkOutput() has failed the job already, so that the run
        does not report the same failure twice.
    */
    bool outputFailureReported() const { return failureReported; }

    const juce::StringArray& args;
    CommandStreams& streams;

private:
    bool failureReported = false;
};

/** The reason a failed write to standard output gives on standard error. */
juce::String outputFailure (const juce::String& reason);

/** A line of the command table: the word that runs the command, its usage
    line and one-line summary (the list of 'ordo help'), the details that
    'ordo help WORD' adds, and the function that runs it. run gives the exit
    code of a job that was done (lint and diff give 1 for findings); a job
    that fails throws a CommandFailure.
*/
struct Command
{
    juce::String word, usage, summary, details;
    int (*run) (CommandContext&) = nullptr;
};
} // namespace ordo::cli

/*
 * Ends a job by throwing a CommandFailure that pairs the message with an exit status.
 */
#include "CommandFailure.h"

namespace ordo::cli
{
void usageError (const juce::String& message)
{
    throw CommandFailure { "ordo: " + message + "\nRun 'ordo help' for the list of commands.", exitUsage };
}

void jobFailed (const juce::String& message)
{
    throw CommandFailure { "ordo: " + message, exitFailure };
}

void stoppedBySignal (const juce::String& message, int signalNumber)
{
    // Follows the shell's convention: SIGINT, number 2, gives 130.
    throw CommandFailure { "ordo: stopped: " + message, 128 + signalNumber };
}
} // namespace ordo::cli

/*
 * Flushes a command's output down to standard output and turns a failed write into a failed job.
 */
#include "Command.h"

#include "CommandFailure.h"
#include "StandardOutput.h"

#include <ostream>

namespace ordo::cli
{
juce::String outputFailure (const juce::String& reason)
{
    return "cannot write to standard output: " + reason;
}

void CommandContext::checkOutput()
{
    streams.out.flush();

    if (streams.standardOutput == nullptr)
        return;

    if (const auto reason = streams.standardOutput->flush(); reason.isNotEmpty())
    {
        // Set first, because jobFailed() throws and nothing after it runs.
        failureReported = true;
        jobFailed (outputFailure (reason));
    }
}
} // namespace ordo::cli

#pragma once

#include <iosfwd>

namespace ordo::cli
{
class StandardOutput;

/** Where a run of the command line reads its answers from and writes its
    results and errors to: the process's standard streams for the ordo
    program, string streams for a test that runs a command in-process.

    standardOutput is the process's own standard output behind `out`, when it
    is; only then can a write fail (a full disk, a reader that has gone), and
    the run checks it. A test's stream leaves it null.

    One run uses the streams at a time, on the thread that runs it.
*/
struct CommandStreams
{
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    StandardOutput* standardOutput = nullptr;
};
} // namespace ordo::cli

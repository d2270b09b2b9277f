#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <streambuf>

namespace ordo::cli
{
/** Standard output for as long as it lives: std::cout's buffer is replaced by
    one that writes to file descriptor 1 itself and keeps the reason of the
    first write that failed (a full disk, a pipe whose reader has gone, a
    closed descriptor). Without it, such a failure is lost in the stream's
    state, and a printed list that did not arrive would still end with exit 0.

    Once a write has failed, nothing more is written: the rest of the output
    could only arrive with a hole in it.

    The process must ignore SIGPIPE (Main does) for a vanished reader to come
    back as a failed write rather than as the end of the process.

    Main thread only, as std::cout is used in ordo.
*/
class StandardOutput final : private std::streambuf
{
public:
    StandardOutput();
    ~StandardOutput() override;

    /** Writes out what is buffered. Returns the reason of the first write
        that failed ("No space left on device"), or an empty text when all of
        the output so far has been written.
    */
    juce::String flush();

    /** From now on, waiting for standard output to take more (a reader that
        stopped reading, a terminal on hold) ends as soon as stop is true: then
        what is buffered, and whatever is written after, is dropped, and no
        failure comes of it. For a command that runs until Ctrl-C or SIGTERM,
        which must end even when nobody reads its output.
    */
    void giveUpWaitingWhen (const std::atomic<bool>& stop);

    StandardOutput (const StandardOutput&) = delete;
    StandardOutput& operator= (const StandardOutput&) = delete;

private:
    int_type overflow (int_type c) override;
    int sync() override;

    bool writeBuffered();
    bool waitUntilWritable() const;

    std::array<char, 4096> buffer {};
    std::streambuf* previous = nullptr;
    int error = 0;
    const std::atomic<bool>* stopWaiting = nullptr;
    bool gaveUp = false;
};
} // namespace ordo::cli

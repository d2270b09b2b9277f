#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ordo::testing
{
/*  Makes a FIFO where a test needs one, and keeps whoever opens it for
    reading from blocking for ever: while the guard lives, a thread of its
    own opens the FIFO for writing without blocking, which succeeds only
    when a reader is there, and closes it again, so the reader sees an empty
    file and goes on. A test of code that must not open the FIFO fails on
    getReadersReleased() instead of hanging.
*/
class FifoGuard
{
public:
    explicit FifoGuard (const juce::File& fifo)
        : path (fifo.getFullPathName())
        , made (mkfifo (path.toRawUTF8(), 0600) == 0)
    {
        if (made)
            watcher = std::thread ([this] { watch(); });
    }

    ~FifoGuard()
    {
        stopping = true;

        if (watcher.joinable())
            watcher.join();
    }

    bool wasMade() const noexcept { return made; }

    /** How many times a reader of the FIFO was found (and let go). */
    int getReadersReleased() const noexcept { return released; }

    /** Whether a FIFO still stands at the path (and was not replaced). */
    static bool isFifo (const juce::File& file)
    {
        struct stat info
        {
        };
        return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
    }

private:
    void watch()
    {
        while (! stopping)
        {
            const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

            if (fd >= 0)
            {
                ++released;
                ::close (fd);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    const juce::String path;
    const bool made;
    std::atomic<bool> stopping { false };
    std::atomic<int> released { 0 };
    std::thread watcher;
};
} // namespace ordo::testing

#pragma once

#include <csignal>
#include <sys/resource.h>

namespace ordo::testing
{
/*  While this lives no file of this process can grow, as on a full disk.
    Unlike a read-only folder, this stops root as well.
*/
class NoRoomForFiles
{
public:
    NoRoomForFiles()
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);

        if (getrlimit (RLIMIT_FSIZE, &previousLimit) == 0)
        {
            auto limit = previousLimit;
            limit.rlim_cur = 0;
            active = setrlimit (RLIMIT_FSIZE, &limit) == 0;
        }
    }

    ~NoRoomForFiles()
    {
        if (active)
            setrlimit (RLIMIT_FSIZE, &previousLimit);

        std::signal (SIGXFSZ, previousHandler);
    }

    bool isActive() const { return active; }

private:
    rlimit previousLimit {};
    void (*previousHandler) (int) = nullptr;
    bool active = false;
};
} // namespace ordo::testing

#include "StandardOutput.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#if defined(_WIN32)
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace ordo::cli
{
StandardOutput::StandardOutput()
{
    setp (buffer.data(), buffer.data() + buffer.size());
    previous = std::cout.rdbuf (this);
}

StandardOutput::~StandardOutput()
{
    writeBuffered();
    std::cout.rdbuf (previous);
}

juce::String StandardOutput::flush()
{
    std::cout.flush();
    writeBuffered();
    return error != 0 ? juce::String (std::strerror (error)) : juce::String();
}

StandardOutput::int_type StandardOutput::overflow (int_type c)
{
    if (! writeBuffered())
        return traits_type::eof();

    if (! traits_type::eq_int_type (c, traits_type::eof()))
    {
        *pptr() = traits_type::to_char_type (c);
        pbump (1);
    }

    return traits_type::not_eof (c);
}

int StandardOutput::sync()
{
    return writeBuffered() ? 0 : -1;
}

void StandardOutput::giveUpWaitingWhen (const std::atomic<bool>& stop)
{
    stopWaiting = &stop;
}

bool StandardOutput::waitUntilWritable() const
{
#if defined(_WIN32)
    // Windows cannot wait for a pipe to take bytes: the write blocks, and a
    // stop asked for before it is honoured here.
    return ! *stopWaiting;
#else
    // Polled in short slices: the signal that sets the flag may come just
    // before the wait begins, and would not cut it short.
    for (;;)
    {
        pollfd output { STDOUT_FILENO, POLLOUT, 0 };
        const auto ready = ::poll (&output, 1, *stopWaiting ? 0 : 100);

        // Ready, or an error that the write itself reports.
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return true;

        if (*stopWaiting)
            return false;
    }
#endif
}

bool StandardOutput::writeBuffered()
{
    if (error != 0 || gaveUp)
    {
        setp (buffer.data(), buffer.data() + buffer.size());
        return gaveUp;
    }

    const char* next = pbase();

    while (next < pptr())
    {
        if (stopWaiting != nullptr && ! waitUntilWritable())
        {
            gaveUp = true;
            break;
        }

#if defined(_WIN32)
        const auto written = ::_write (1, next, (unsigned int) (pptr() - next));
#else
        const auto written = ::write (STDOUT_FILENO, next, (size_t) (pptr() - next));
#endif

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            error = written < 0 ? errno : EIO;
            break;
        }

        next += written;
    }

    setp (buffer.data(), buffer.data() + buffer.size());
    return error == 0;
}
} // namespace ordo::cli

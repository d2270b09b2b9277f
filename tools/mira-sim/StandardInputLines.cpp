#include "StandardInputLines.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

StandardInputLines::StandardInputLines (Handler lineHandler)
    : handler (std::move (lineHandler))
{
    thread = std::thread ([this] { run(); });
}

StandardInputLines::~StandardInputLines()
{
    stopping = true;
    thread.join();
}

void StandardInputLines::run()
{
    char buffer[4096];

    while (! stopping)
    {
        // A read would block until the next line, and the thread must notice
        // in time that the unit is stopping.
        pollfd readable { STDIN_FILENO, POLLIN, 0 };
        const auto ready = ::poll (&readable, 1, 100);

        if (ready < 0 && errno != EINTR)
            return;

        if (ready <= 0)
            continue;

        // Started in the background of an interactive shell (mira-sim &), the
        // terminal's lines are the shell's: reading them would take them away,
        // or stop the whole unit with SIGTTIN. Wait until it is brought to
        // the foreground, if ever.
        if (::isatty (STDIN_FILENO) && ::tcgetpgrp (STDIN_FILENO) != ::getpgrp())
        {
            ::poll (nullptr, 0, 100);
            continue;
        }

        const auto got = ::read (STDIN_FILENO, buffer, sizeof (buffer));

        // EIO: the terminal went to another process group between the check
        // and the read (SIGTTIN is ignored, so the read fails instead).
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EIO))
        {
            if (errno == EIO)
                ::poll (nullptr, 0, 100);

            continue;
        }

        if (got <= 0)
        {
            // The end of input, or input that cannot be read: a last line
            // without a line break still counts.
            if (! line.empty() || lineCut)
                finishLine();

            return;
        }

        take (buffer, (size_t) got);
    }
}

void StandardInputLines::take (const char* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] == '\n')
            finishLine();
        else if (line.size() < longestLine)
            line.push_back (bytes[i]);
        else
            lineCut = true;
    }
}

void StandardInputLines::finishLine()
{
    if (! line.empty() && line.back() == '\r' && ! lineCut)
        line.pop_back();

    handler (juce::String::fromUTF8 (line.data(), (int) line.size()), ! lineCut);
    line.clear();
    lineCut = false;
}

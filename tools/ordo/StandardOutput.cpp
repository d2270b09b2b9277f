#include "StandardOutput.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <unistd.h>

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

bool StandardOutput::writeBuffered()
{
    if (error != 0)
    {
        setp (buffer.data(), buffer.data() + buffer.size());
        return false;
    }

    const char* next = pbase();

    while (next < pptr())
    {
        const auto written = ::write (STDOUT_FILENO, next, (size_t) (pptr() - next));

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

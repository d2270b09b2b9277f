#include "CommandLine.h"

#include <csignal>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

#include <shellapi.h>
#endif

int main (int argc, char* argv[])
{
#if defined(_WIN32)
    // The bytes as ordo writes them on every system: text mode would turn
    // each "\n" into "\r\n", and an exported or streamed file would differ.
    ::_setmode (::_fileno (stdin), _O_BINARY);
    ::_setmode (::_fileno (stdout), _O_BINARY);
    ::_setmode (::_fileno (stderr), _O_BINARY);

    // argv holds the words in the ANSI code page, where a file name outside
    // it arrives with "?" in place of its letters: the words are taken from
    // the UTF-16 command line instead, as UTF-8 like everywhere else.
    juce::ignoreUnused (argc, argv);
    int count = 0;
    auto* const wide = ::CommandLineToArgvW (::GetCommandLineW(), &count);

    std::vector<std::string> words;
    for (int i = 0; wide != nullptr && i < count; ++i)
        words.push_back (juce::String (wide[i]).toStdString());

    ::LocalFree (wide);

    // The program calls itself "ordo" in its help, as the user types it.
    if (! words.empty() && juce::String (words.front()).endsWithIgnoreCase (".exe"))
        words.front().resize (words.front().size() - 4);

    std::vector<const char*> pointers;
    for (const auto& word : words)
        pointers.push_back (word.c_str());

    return ordo::cli::run ((int) pointers.size(), pointers.data());
#else
    // A reader that has gone (ordo show | head -1) must come back as a
    // failed write, which ordo reports, not end the process in silence.
    std::signal (SIGPIPE, SIG_IGN);

    return ordo::cli::run (argc, argv);
#endif
}

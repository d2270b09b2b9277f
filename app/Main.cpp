#include "MiraProXApplication.h"
#include "StartOptions.h"
#include "WindowManagerAtoms.h"

#include <iostream>

#if JUCE_WINDOWS
#include <cstdio>
#include <sstream>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

JUCE_CREATE_APPLICATION_DEFINE (MiraProXApplication)

#if JUCE_WINDOWS
namespace
{
bool hasStandardHandle (DWORD which)
{
    const auto handle = GetStdHandle (which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

/*  The editor is a window-only program (no console window opens behind it
    when Explorer starts it), so Windows gives it no console of its own: its
    standard output and error lead somewhere only when the command that
    started it redirected them. Otherwise the answer to --help or --version
    goes to the console of the command prompt it was started from, when there
    is one, rather than nowhere.
*/
void writeToConsole (const std::string& out, const std::string& err)
{
    if ((! hasStandardHandle (STD_OUTPUT_HANDLE) || ! hasStandardHandle (STD_ERROR_HANDLE)) &&
        AttachConsole (ATTACH_PARENT_PROCESS))
    {
        if (! hasStandardHandle (STD_OUTPUT_HANDLE))
            std::freopen ("CONOUT$", "w", stdout);
        if (! hasStandardHandle (STD_ERROR_HANDLE))
            std::freopen ("CONOUT$", "w", stderr);
    }

    std::cout << out << std::flush;
    std::cerr << err << std::flush;
}
} // namespace
#endif

int main (int argc, char* argv[])
{
    // --version and --help are answered before the framework starts: they
    // need no display, and open no window.
#if JUCE_WINDOWS
    // argv has the words in the ANSI code page; the framework reads the
    // UTF-16 command line.
    juce::ignoreUnused (argc, argv);
    const auto words = juce::JUCEApplicationBase::getCommandLineParameterArray();
#else
    juce::StringArray words;
    for (int i = 1; i < argc; ++i)
        words.add (juce::String::fromUTF8 (argv[i]));
#endif

#if JUCE_WINDOWS
    std::ostringstream out, err;
    if (const auto answered = StartOptions::answer (words, juce::File::getCurrentWorkingDirectory(), out, err))
    {
        writeToConsole (out.str(), err.str());
        return *answered;
    }
#else
    if (const auto answered =
            StartOptions::answer (words, juce::File::getCurrentWorkingDirectory(), std::cout, std::cerr))
        return *answered;
#endif

    createWindowManagerAtoms();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
#if JUCE_WINDOWS
    // The framework takes the command line from Windows itself.
    return juce::JUCEApplicationBase::main();
#else
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
#endif
}

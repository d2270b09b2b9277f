#include "MiraProXApplication.h"
#include "StartOptions.h"
#include "WindowManagerAtoms.h"

#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (MiraProXApplication)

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

    if (const auto answered =
            StartOptions::answer (words, juce::File::getCurrentWorkingDirectory(), std::cout, std::cerr))
        return *answered;

    createWindowManagerAtoms();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
#if JUCE_WINDOWS
    // The framework takes the command line from Windows itself.
    return juce::JUCEApplicationBase::main();
#else
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
#endif
}

#include "MiraProXApplication.h"
#include "StartOptions.h"
#include "WindowManagerAtoms.h"

#include <iostream>

JUCE_CREATE_APPLICATION_DEFINE (MiraProXApplication)

int main (int argc, char* argv[])
{
    // --version and --help are answered before the framework starts: they
    // need no display, and open no window.
    juce::StringArray words;
    for (int i = 1; i < argc; ++i)
        words.add (juce::String::fromUTF8 (argv[i]));

    if (const auto answered =
            StartOptions::answer (words, juce::File::getCurrentWorkingDirectory(), std::cout, std::cerr))
        return *answered;

    createWindowManagerAtoms();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}

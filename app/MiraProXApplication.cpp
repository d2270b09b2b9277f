#include "MiraProXApplication.h"

const juce::String MiraProXApplication::getApplicationName()
{
    return "MiraPro/MiraEx Ordo";
}

const juce::String MiraProXApplication::getApplicationVersion()
{
    return "1.14";
}

bool MiraProXApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void MiraProXApplication::initialise (const juce::String&)
{
    if (sendCommandLineToPreexistingInstance())
    {
        // The running instance has been told and brings its window forward.
        quit();
        return;
    }

    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " V" + getApplicationVersion());
}

void MiraProXApplication::shutdown()
{
    mainWindow = nullptr;
}

void MiraProXApplication::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr)
        mainWindow->toFront (true);
}

void MiraProXApplication::systemRequestedQuit()
{
    quit();
}

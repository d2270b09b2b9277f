#include "MiraProXApplication.h"

#include "model/MiraProX.h"
#include "platform/MidiPorts.h"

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

    // The port lists are read once before anything else, so that the ports
    // are known when the editor looks for the unit.
    ordo::midiPorts().getInputNames();
    ordo::midiPorts().getOutputNames();

    MiraProX::getInstance();

    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " V" + getApplicationVersion());
}

void MiraProXApplication::shutdown()
{
    mainWindow = nullptr;

    // Deleting the model writes the modes into the settings file.
    if (MiraProX::getInstanceWithoutCreating() != nullptr)
        MiraProX::deleteInstance();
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

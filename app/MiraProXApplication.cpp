#include "MiraProXApplication.h"

#include "DisplayLossSave.h"
#include "TypefacePreloader.h"
#include "editor/ContentComponent.h"
#include "io/PrintableText.h"
#include "model/MiraProX.h"
#include "platform/CommandLineFiles.h"
#include "platform/DesktopScaleReader.h"
#include "platform/MidiPorts.h"

#include <OrdoVersion.h>

const juce::String MiraProXApplication::getApplicationName()
{
    return "MiraPro/MiraEx Ordo";
}

const juce::String MiraProXApplication::getApplicationVersion()
{
    return ORDO_VERSION;
}

bool MiraProXApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void MiraProXApplication::initialise (const juce::String&)
{
    // The text face loads on another processor while this thread waits for
    // the display below.
    auto typefaces = std::make_unique<TypefacePreloader>();

    // The words themselves rather than the framework's joined line, which
    // loses the boundaries of a name holding quotes. A second start names its
    // files absolutely, since the running editor has another working folder.
    const auto files =
        ordo::CommandLineFiles::filesIn (getCommandLineParameterArray(), juce::File::getCurrentWorkingDirectory());
    juce::StringArray handedOver { "--" };

    for (const auto& file : files)
        handedOver.add (file.getFullPathName());

    // One editor per user: a second start hands over to the first, which
    // comes to the front, and ends.
    singleInstance =
        std::make_unique<ordo::SingleInstance> (getApplicationName(),
                                                [] (const juce::String& otherCommandLine)
                                                {
                                                    juce::MessageManager::callAsync (
                                                        [otherCommandLine]
                                                        {
                                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                                app->anotherInstanceStarted (otherCommandLine);
                                                        });
                                                });

    if (singleInstance->handOver (ordo::CommandLineFiles::join (handedOver)))
    {
        quit();
        return;
    }

#if ! (JUCE_LINUX || JUCE_MAC || JUCE_BSD)
    if (sendCommandLineToPreexistingInstance())
    {
        quit();
        return;
    }
#endif

    // A shutdown, a logout or a closed terminal ends the editor as a quit
    // does, through shutdown(), which saves the settings.
    quitSignals = std::make_unique<ordo::QuitSignals> ([this] { systemRequestedQuit(); });

    // The port lists are read once before anything else, so that the ports
    // are known when the editor looks for the unit.
    ordo::midiPorts().getInputNames();
    ordo::midiPorts().getOutputNames();

    // Where the settings live can be moved as a whole (for a portable set-up,
    // or a test that must not touch the user's own file).
    if (const auto root = juce::SystemStats::getEnvironmentVariable ("ORDO_SETTINGS_ROOT", {}); root.isNotEmpty())
        setSettingsRootOverride (juce::File::getCurrentWorkingDirectory().getChildFile (root));

    auto* model = MiraProX::getInstance();

    // Connecting to the display can take tens of milliseconds (on a bare X
    // server the framework even asks a child process for the theme); the face
    // is taken only afterwards, and before anything draws text.
    juce::Desktop::getInstance();
    look.usePreloadedFace (TypefacePreloader::probe(), typefaces->take());
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    // What the desktop states about its scale, read once: the window is
    // drawn at it from its first paint.
    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " V" + getApplicationVersion(),
                                               ordo::DesktopScaleReader::read().factor);

#if JUCE_WINDOWS
    // The framework repaints on the display's vertical blanks there; where
    // none come (under Wine), this keeps the windows changing.
    repaintFallback = std::make_unique<RepaintFallback> (*mainWindow);
#endif

    runBeforeTheDisplayIsLost (
        []
        {
            if (auto* running = MiraProX::getInstanceWithoutCreating())
                running->saveSettingsNow();
        });

    // Said once, over the window, so that the user knows why their mappings
    // are the factory ones.
    if (const auto problem = model->takeRestoreProblem(); problem.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Restore Mappings"),
                                                ordo::printableMessage (juce::Result::fail (problem)), {},
                                                mainWindow.get());

    openFiles (files);
}

void MiraProXApplication::openFiles (const juce::Array<juce::File>& files)
{
    if (mainWindow == nullptr)
        return;

    if (auto* content = dynamic_cast<ContentComponent*> (mainWindow->getContentComponent()))
        for (const auto& file : files)
            content->openMappingFile (file);
}

void MiraProXApplication::shutdown()
{
    repaintFallback = nullptr;
    mainWindow = nullptr;
    singleInstance = nullptr;
    quitSignals = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Deleting the model writes the modes into the settings file.
    if (MiraProX::getInstanceWithoutCreating() != nullptr)
        MiraProX::deleteInstance();
}

void MiraProXApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    if (mainWindow != nullptr)
        mainWindow->toFront (true);

    openFiles (ordo::CommandLineFiles::filesIn (ordo::CommandLineFiles::split (commandLine),
                                                juce::File::getCurrentWorkingDirectory()));
}

void MiraProXApplication::systemRequestedQuit()
{
    quit();
}

#pragma once

#include "ApplicationLookAndFeel.h"
#include "MainWindow.h"
#include "RepaintFallback.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"

/*  The application object: refuses to run twice, opens the main window and
    tears it down at exit, which SIGTERM and SIGHUP also lead to (the
    settings are saved on the way out; a lost display saves them before the
    X library ends the process). The mapping files named on the command line are
    loaded into the editor, those of a second start into the running one
    (the second start ends). Created by the framework; every call arrives on the
    message thread.
*/
class MiraProXApplication final : public juce::JUCEApplication
{
public:
    MiraProXApplication() = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;

    /** The single-instance rule is applied in initialise() instead, so that a
        second start hands over to the running window.
    */
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

private:
    /** Loads each file into the editor, as Load File would. */
    void openFiles (const juce::Array<juce::File>& files);

    ApplicationLookAndFeel look;
    std::unique_ptr<ordo::SingleInstance> singleInstance;
    std::unique_ptr<ordo::QuitSignals> quitSignals;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<RepaintFallback> repaintFallback;
};

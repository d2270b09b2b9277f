#include "model/MiraProX.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

/*  The editor's component tests. They run with a temporary HOME and
    XDG_RUNTIME_DIR, keep the device model's settings in a temporary folder,
    and work headless; the tests that open dialogs need an X display (the
    test command runs them under Xvfb).
*/
int main (int argc, char** argv)
{
    char folderTemplate[] = "/tmp/ordo-gui-test-XXXXXX";
    const char* folder = mkdtemp (folderTemplate);

    if (folder == nullptr)
        return 1;

    const juce::File root (folder);
    root.getChildFile ("home").createDirectory();
    root.getChildFile ("run").createDirectory();
    chmod (root.getChildFile ("run").getFullPathName().toRawUTF8(), 0700); // private, as a session's own is
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", root.getChildFile ("home/.config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_RUNTIME_DIR", root.getChildFile ("run").getFullPathName().toRawUTF8(), 1);
    // Temporary files too, so that tests running at once never share them.
    root.getChildFile ("tmp").createDirectory();
    setenv ("TMPDIR", root.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    setSettingsRootOverride (root.getChildFile ("settings"));

    // Counting as an application makes JUCE install its own X error handler,
    // without which the first window dies on a server with no window manager.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        MiraProX::getInstance();

        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();

        MiraProX::deleteInstance();
    }

    root.deleteRecursively();
    return result;
}

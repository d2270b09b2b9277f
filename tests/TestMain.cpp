#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

// Every test process gets its own HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR
// under the system's temporary folder, so that nothing a test does can reach
// a user's settings, mapping files or MIDI ports.
int main (int argc, char** argv)
{
    char folderTemplate[] = "/tmp/ordo-test-XXXXXX";
    const char* folder = mkdtemp (folderTemplate);

    if (folder == nullptr)
        return 1;

    const juce::File home (juce::String (folder) + "/home");
    const juce::File runtime (juce::String (folder) + "/run");
    home.createDirectory();
    runtime.createDirectory();
    // A runtime folder is private to its user, as the session's own is.
    chmod (runtime.getFullPathName().toRawUTF8(), 0700);

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    // Temporary files too: tests that run at once must never pick the same
    // "new" folder and delete each other's files.
    const juce::File temporary (juce::String (folder) + "/tmp");
    temporary.createDirectory();
    setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
    // The user's own ordo.conf (a firmware server, say) stays out of reach too.
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();

    juce::File (folder).deleteRecursively();
    return result;
}

/*
 * Holds the settings writer to JUCE's own PropertiesFile in both directions: the packed bytes must
 * equal what PropertiesFile saves, and PropertiesFile must read back what the writer wrote. A
 * second test puts a symbolic link, then a folder, at the path to be written. The fixture gives
 * every test a fresh temporary folder, so counting its entries also shows whether a write left
 * something behind.
 */
#include "io/SettingsFileWriter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

namespace
{
class SettingsFileWriterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    /** A value beyond ASCII, which must come back as it went. */
    static juce::String keptText() { return juce::String (juce::CharPointer_UTF8 ("kept \xc3\xa9")); }

    static juce::StringPairArray settings (const juce::String& modes)
    {
        juce::StringPairArray pairs;
        pairs.set ("modes", modes);
        pairs.set ("other", keptText());
        return pairs;
    }

    static juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
        options.millisecondsBeforeSaving = -1;
        return options;
    }

    // Declared before file, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ordo-writer", {}, false);
    const juce::File file = folder.getChildFile ("MiraProX.conf");
};
} // namespace

TEST_F (SettingsFileWriterTest, WritesWhatTheFrameworkWritesAndReads)
{
    {
        juce::PropertiesFile framework (file, options());
        // The keys go in as settings() adds them, modes before other; the byte comparison below
        // depends on that order.
        framework.setValue ("modes", "<modes/>");
        framework.setValue ("other", keptText());
        ASSERT_TRUE (framework.save());
    }

    juce::MemoryBlock frameworkBytes;
    ASSERT_TRUE (file.loadFileAsData (frameworkBytes));
    EXPECT_EQ (ordo::packSettings (settings ("<modes/>")), frameworkBytes);

    // The value differs from the one the framework saved, so reading the old contents back cannot
    // pass.
    ASSERT_TRUE (ordo::writeSettingsFile (file, settings ("<modes current=\"logic\"/>")).wasOk());
    const juce::PropertiesFile readBack (file, options());
    EXPECT_EQ (readBack.getValue ("modes"), "<modes current=\"logic\"/>");
    EXPECT_EQ (readBack.getValue ("other"), keptText());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "a temporary file is left";
}

TEST_F (SettingsFileWriterTest, ALinkStaysALinkAndAFolderIsNeverReplaced)
{
    const auto target = folder.getChildFile ("elsewhere/settings.conf");
    ASSERT_TRUE (target.create().wasOk());
    ASSERT_TRUE (target.createSymbolicLink (file, false));

    ASSERT_TRUE (ordo::writeSettingsFile (file, settings ("<modes/>")).wasOk());
    EXPECT_TRUE (file.isSymbolicLink());
    // Read through target and not through the link, to show that the data went into the file the
    // link names.
    EXPECT_EQ (juce::PropertiesFile (target, options()).getValue ("modes"), "<modes/>");

    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());
    const auto written = ordo::writeSettingsFile (file, settings ("<modes/>"));
    EXPECT_TRUE (written.failed());
    EXPECT_TRUE (written.getErrorMessage().startsWith ("the settings file " + file.getFullPathName() +
                                                       " could not be written ("))
        << written.getErrorMessage();
    EXPECT_TRUE (file.getChildFile ("inside").existsAsFile());
    // The two are elsewhere and the folder at file's path. The count does not descend, so inside
    // is not part of it.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "a temporary file is left";
}

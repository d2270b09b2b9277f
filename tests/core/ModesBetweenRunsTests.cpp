#include "model/MiraProX.h"
#include "support/FifoGuard.h"

#include <gtest/gtest.h>

/*  What the user leaves in the editor is what the next run starts with: the
    four mappings and the current mode go into the settings file at the end
    of a run and come back at the start of the next. A file that cannot be
    restored is kept for the user as "MiraProX.conf.bad", and the run starts
    from the factory mappings and says so.
*/
namespace
{
class ModesBetweenRuns : public ::testing::Test
{
protected:
    void SetUp() override { setSettingsRootOverride (root); }

    void TearDown() override
    {
        setSettingsRootOverride ({});
        root.deleteRecursively();
    }

    juce::File settingsFile() const { return MiraProX::Impl::settingsOptions().getDefaultFile(); }
    juce::File asideFile() const { return settingsFile().getSiblingFile ("MiraProX.conf.bad"); }

    /** The end of a run in which the user edited the user-defined mapping and
        went on to the Logic mode; gives the modes it left.
    */
    juce::String endARunWithEdits()
    {
        MiraProX::Impl model;
        model.setCurrentMode (modeUserDefined);

        auto map = model.getCurrentMap();
        EXPECT_TRUE (setControlMessageType (findControl (map, 5), TypeCode::programChange));
        EXPECT_TRUE (setControlNumber (findControl (map, 5), 42));
        EXPECT_TRUE (setControlChannel (findControl (map, 99), 16));
        EXPECT_TRUE (setControlMessageType (findControl (map, 100), TypeCode::pitchBend));
        EXPECT_TRUE (setControlNumber (findControl (map, 108), 0));

        model.setCurrentMode (modeLogic);
        tableOfTheRun = userMessageTable;

        ::testing::internal::CaptureStderr();
        model.saveModes();
        EXPECT_EQ (::testing::internal::GetCapturedStderr(), "");
        return model.getModes().toXmlString();
    }

    /** A new process starts with the factory user table. */
    static void startANewProcess() { createMapping (modeUserDefined); }

    static juce::String factoryModes() { return MiraProX::Impl().getModes().toXmlString(); }

    void writeSettings (const juce::String& modes) const
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
        auto options = MiraProX::Impl::settingsOptions();
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile settings (settingsFile(), options);
        settings.setValue ("modes", modes);
        ASSERT_TRUE (settings.save());
    }

    MessageTable tableOfTheRun {};

    const juce::ScopedJuceInitialiser_GUI messageThread;
    const juce::File root = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                .getNonexistentChildFile ("ordo-settings", {}, false);
};
} // namespace

TEST_F (ModesBetweenRuns, TheNextRunStartsWhereTheLastEnded)
{
    const auto left = endARunWithEdits();
    startANewProcess();
    ASSERT_NE (userMessageTable, tableOfTheRun);

    // Starting only reads: the file is not written again (which would also
    // make the start wait for the disk).
    const auto longAgo = juce::Time (2001, 0, 1, 0, 0);
    ASSERT_TRUE (settingsFile().setLastModificationTime (longAgo));

    MiraProX::Impl model;
    const auto restored = model.restoreModes();

    ASSERT_TRUE (restored.wasOk()) << restored.getErrorMessage();
    EXPECT_EQ (settingsFile().getLastModificationTime(), longAgo);
    EXPECT_EQ (model.getModes().toXmlString(), left);
    EXPECT_EQ (model.getCurrentMode(), modeLogic);
    EXPECT_EQ (model.getCurrentMap(), model.getModeMap (modeLogic));
    // What the unit gets of a record: its type, its channel and its number.
    for (size_t i = 0; i < userMessageTable.size(); ++i)
    {
        const auto& now = userMessageTable[i];
        const auto& then = tableOfTheRun[i];
        EXPECT_TRUE (now.typeCode == then.typeCode && (now.status & 0x0F) == (then.status & 0x0F) &&
                     now.number == then.number)
            << "the user table does not follow the restored mapping at control " << i + 1;
    }

    // Numbers come back as numbers, not as the text the settings hold.
    EXPECT_TRUE (findControl (model.getModeMap (modeUserDefined), 5)[MappingIds::value].isInt());
}

TEST_F (ModesBetweenRuns, NothingStoredIsAFactoryStartWithoutComplaint)
{
    MiraProX::Impl model;
    EXPECT_TRUE (model.restoreModes().wasOk());
    EXPECT_EQ (model.getModes().toXmlString(), factoryModes());
    EXPECT_FALSE (asideFile().exists());
    EXPECT_FALSE (settingsFile().exists()) << "starting wrote a settings file";
}

TEST_F (ModesBetweenRuns, AFileThatCannotBeRestoredIsKeptAsideAndTheRunStartsFromTheFactory)
{
    const auto left = endARunWithEdits();
    juce::MemoryBlock good;
    ASSERT_TRUE (settingsFile().loadFileAsData (good));

    const auto damaged = [&good] (std::function<void (juce::MemoryBlock&)> damage)
    {
        auto bytes = good;
        damage (bytes);
        return bytes;
    };
    const auto storing = [this] (const juce::String& modes)
    {
        writeSettings (modes);
        juce::MemoryBlock bytes;
        settingsFile().loadFileAsData (bytes);
        return bytes;
    };

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "truncated", damaged ([] (auto& bytes) { bytes.setSize (bytes.getSize() / 2); }) },
        { "corrupt", damaged (
                         [] (auto& bytes)
                         {
                             for (size_t i = bytes.getSize() / 3; i < bytes.getSize() / 3 + 16; ++i)
                                 bytes[i] = (char) ~bytes[i];
                         }) },
        { "another program's settings", juce::MemoryBlock ("[General]\nmodes=mackie\n", 23) },
        { "a preset mapping changed",
          storing (left.replace ("<control id=\"1\" kind=\"button\" type=\"note\" chan=\"1\" value=\"0\"/>",
                                 "<control id=\"1\" kind=\"button\" type=\"cc\" chan=\"1\" value=\"0\"/>")) },
        { "a mode missing", storing (left.replace ("mode=\"pro-tools\"", "mode=\"logic\"")) },
        { "an unknown current mode", storing (left.replace ("current=\"logic\"", "current=\"bitwig\"")) },
        { "not the modes", storing ("<html><body/></html>") },
    };

    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        asideFile().deleteFile();
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.getData(), bytes.getSize()));
        startANewProcess();
        const auto factoryTable = userMessageTable;

        {
            MiraProX::Impl model;
            ::testing::internal::CaptureStderr();
            const auto restored = model.restoreModes();
            const auto said = ::testing::internal::GetCapturedStderr();

            ASSERT_TRUE (restored.failed());
            const auto message = restored.getErrorMessage();
            EXPECT_TRUE (message.startsWith ("The mappings of the last run could not be restored: ")) << message;
            EXPECT_TRUE (message.contains (asideFile().getFullPathName())) << message;
            EXPECT_TRUE (message.endsWith (". The editor starts with the factory mappings.")) << message;
            EXPECT_EQ (said, "ordo: " + message + "\n");

            EXPECT_EQ (model.getModes().toXmlString(), factoryModes());
            EXPECT_EQ (model.getCurrentMode(), modeMackie);
            EXPECT_EQ (userMessageTable, factoryTable);

            juce::MemoryBlock kept;
            ASSERT_TRUE (asideFile().loadFileAsData (kept));
            EXPECT_TRUE (kept.getSize() == bytes.getSize() && kept.matches (bytes.getData(), bytes.getSize()))
                << "the .bad file does not hold the file as it was";

            model.setCurrentMode (modeProTools);
            model.saveModes();
        }

        // Said once: the end of that run wrote a good file, which the next
        // run restores without a word.
        MiraProX::Impl next;
        EXPECT_TRUE (next.restoreModes().wasOk());
        EXPECT_EQ (next.getCurrentMode(), modeProTools);
    }
}

TEST_F (ModesBetweenRuns, SettingsThatAreNotUtf8AreKeptAsideAndTheRunStartsFromTheFactory)
{
    // Each of these, as the saved modes, aborted every start of the editor
    // and stayed where it was.
    const auto hostile = juce::File (ORDO_TEST_DATA)
                             .getChildFile ("mappings/invalid/not-utf-8")
                             .findChildFiles (juce::File::findFiles, false, "*.ordo");
    ASSERT_FALSE (hostile.isEmpty());

    for (const auto& file : hostile)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock modes;
        ASSERT_TRUE (file.loadFileAsData (modes));

        // Packed as the framework packs its settings, the bytes as they are.
        juce::MemoryOutputStream packed;
        packed.write ("CPRP", 4);
        {
            juce::GZIPCompressorOutputStream zipped (packed, 9);
            zipped.writeInt (1);
            zipped.write ("modes", 6);
            zipped.write (modes.getData(), modes.getSize());
            zipped.writeByte (0);
        }

        asideFile().deleteFile();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile().replaceWithData (packed.getData(), packed.getDataSize()));
        startANewProcess();

        MiraProX::Impl model;
        ::testing::internal::CaptureStderr();
        const auto restored = model.restoreModes();
        ::testing::internal::GetCapturedStderr();

        ASSERT_TRUE (restored.failed());
        const auto message = restored.getErrorMessage();
        EXPECT_TRUE (message.contains ("its setting \"modes\" cannot be read: the file is not UTF-8 (line "))
            << message;
        EXPECT_TRUE (message.contains (asideFile().getFullPathName())) << message;
        EXPECT_TRUE (message.endsWith (". The editor starts with the factory mappings.")) << message;
        EXPECT_EQ (model.getModes().toXmlString(), factoryModes());
        EXPECT_FALSE (settingsFile().exists());

        juce::MemoryBlock kept;
        ASSERT_TRUE (asideFile().loadFileAsData (kept));
        EXPECT_TRUE (kept == juce::MemoryBlock (packed.getData(), packed.getDataSize()));
    }
}

TEST_F (ModesBetweenRuns, AFifoIsNeitherReadNorMoved)
{
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
    const ordo::testing::FifoGuard fifo (settingsFile());
    ASSERT_TRUE (fifo.wasMade());

    MiraProX::Impl model;
    ::testing::internal::CaptureStderr();
    const auto restored = model.restoreModes();
    ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE (restored.failed());
    EXPECT_TRUE (restored.getErrorMessage().contains ("is not a regular file (a pipe)")) << restored.getErrorMessage();
    EXPECT_EQ (fifo.getReadersReleased(), 0) << "the FIFO was opened";
    EXPECT_TRUE (ordo::testing::FifoGuard::isFifo (settingsFile()));
    EXPECT_EQ (model.getModes().toXmlString(), factoryModes());
}

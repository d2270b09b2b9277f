#include "model/MiraProX.h"
#include "support/FakeMidiPorts.h"
#include "support/FifoGuard.h"

#include <gtest/gtest.h>

#include <iostream>

TEST (DeviceModel, StartsWithTheFourFactoryMappings)
{
    MiraProX::Impl model;
    const auto& modes = model.getModes();

    ASSERT_TRUE (modes.hasType (MappingIds::modes));
    ASSERT_EQ (modes.getNumChildren(), 4);

    const char* keys[] = { "mackie", "logic", "pro-tools", "user-defined" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (modes.getChild (i)[MappingIds::mode].toString(), keys[i]);
        EXPECT_EQ (model.getModeMap (i), modes.getChild (i));
    }

    EXPECT_EQ (modes[MappingIds::current].toString(), "mackie");
    EXPECT_EQ (model.getCurrentMode(), modeMackie);
    EXPECT_EQ (model.getCurrentMap(), modes.getChild (0));
    EXPECT_EQ (model.getDeviceId(), 176);
    EXPECT_TRUE (model.getDeviceName().isEmpty());
    EXPECT_FALSE (model.getModeMap (modeCubase).isValid());
}

// A model beside the application's, as the edit history's tests have it:
// the last run's settings are neither restored nor written over, whatever it
// is asked to do, and the application's model is still to be made.
TEST (DeviceModel, AModelWithoutSettingsLeavesTheSettingsAlone)
{
    const auto root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ordo-settings", {}, false);
    setSettingsRootOverride (root);
    const auto settingsFile = MiraProX::Impl::settingsOptions().getDefaultFile();

    {
        MiraProX::Impl lastRun;
        lastRun.setCurrentMode (modeProTools);
        lastRun.setZoomPercent (150);
        ASSERT_TRUE (lastRun.saveModes().wasOk());
    }

    juce::MemoryBlock lastRunWrote;
    ASSERT_TRUE (settingsFile.loadFileAsData (lastRunWrote));

    {
        const auto model = MiraProX::createWithoutSettings();
        EXPECT_EQ (MiraProX::getInstanceWithoutCreating(), nullptr);
        EXPECT_EQ (model->getCurrentMode(), modeMackie);
        EXPECT_EQ (model->getZoomPercent(), 100);

        model->setCurrentMode (modeUserDefined);
        findControl (model->getCurrentMap(), 3).setProperty (MappingIds::value, 77, nullptr);
        EXPECT_TRUE (model->setZoomPercent (200));
        model->saveSettingsNow();
    }

    juce::MemoryBlock afterwards;
    EXPECT_TRUE (settingsFile.loadFileAsData (afterwards));
    EXPECT_EQ (afterwards, lastRunWrote);
    EXPECT_EQ (settingsFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    setSettingsRootOverride ({});
    root.deleteRecursively();
}

TEST (DeviceModel, CurrentModeNamesTheSharedDocument)
{
    MiraProX::Impl model;
    model.setCurrentMode (modeProTools);

    EXPECT_EQ (model.getCurrentMap(), model.getModes().getChild (2));
    EXPECT_EQ (model.getModes()[MappingIds::current].toString(), "pro-tools");

    findControl (model.getCurrentMap(), 7).setProperty (MappingIds::value, 99, nullptr);
    EXPECT_EQ (static_cast<int> (findControl (model.getModes().getChild (2), 7)[MappingIds::value]), 99);

    // A mode without a document leaves no current document.
    model.setCurrentMode (modeBitwig);
    EXPECT_FALSE (model.getCurrentMap().isValid());
    EXPECT_EQ (model.getModes()[MappingIds::current].toString(), "bitwig");
}

TEST (DeviceModel, UnitPortNames)
{
    const std::pair<const char*, bool> names[] = {
        { "Mira Pro", true },      { "MiraEx G2 MIDI 1", true }, { "USB Mira", true },
        { "mira pro", false },     { "MIRA PRO", false },        { "varo midi 2", true },
        { "varo-usb-midi", true }, { "VARO MIDI", false },       { "varo", false },
        { "midi", false },         { "Varo Midi", false },       { "", false },
    };

    for (const auto& [name, isUnit] : names)
        EXPECT_EQ (isUnitPortName (name), isUnit) << name;
}

TEST (DeviceModel, FindsTheUnitAmongTheOutputs)
{
    ordo::testing::FakeMidiPortSystem ports;
    const ordo::ScopedMidiPortSystem scope (ports);

    EXPECT_TRUE (listUnitPorts().isEmpty());
    EXPECT_EQ (findDefaultDevice(), "");

    for (const auto* name :
         { "Midi Through", "Mira Pro XS", "", "Mira Pro XS", "Tonda 3", "varo midi", "Mira Ex 2", "Mira Pro" })
        ports.addPort (name);

    EXPECT_EQ (listUnitPorts(), (juce::StringArray { "Mira Pro XS", "varo midi", "Mira Ex 2", "Mira Pro" }));

    // A MiraPro XS is a unit port, but not a MiraPro or MiraEx.
    EXPECT_EQ (findDefaultDevice(), "Mira Ex 2");
}

//==============================================================================
namespace
{
/** The checks of a run in a child process, which says each that failed and
    ends with 0 only when all held.
*/
struct ChildChecks
{
    void operator() (bool condition, const char* what)
    {
        if (! condition)
        {
            std::cerr << "failed: " << what << std::endl;
            ok = false;
        }
    }

    bool ok = true;
};
} // namespace

// The model as the application has it: created once, saved into the settings
// when it is deleted, never created again. A run of its own in a child
// process, since the singleton lives once per process.
TEST (DeviceModelDeathTest, OncePerRunAndSavedAtTheEnd)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto run = []
    {
        ChildChecks check;

        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("ordo-settings", {}, false);
        setSettingsRootOverride (root);

        auto* model = MiraProX::getInstance();
        check (model != nullptr, "the model exists");
        check (MiraProX::getInstance() == model, "one model");

        const auto settingsFile = model->getSettingsFile();
        check (settingsFile.isAChildOf (root), "settings under the test's folder");
        check (settingsFile.getFileName() == "MiraProX.conf", "settings file name");
        check (settingsFile.getParentDirectory().getFullPathName().endsWith ("VaroProAudio/MiraProX"),
               "settings folder");

        model->setCurrentMode (modeUserDefined);
        findControl (model->getCurrentMap(), 3).setProperty (MappingIds::value, 77, nullptr);
        check (tableNumberOf (90) == 97, "numbers from the current mode's table");

        MiraProX::deleteInstance();
        check (MiraProX::getInstance() == nullptr, "not created again");

        juce::PropertiesFile settings (settingsFile, MiraProX::Impl::settingsOptions());
        const auto xml = settings.getXmlValue ("modes");
        check (xml != nullptr, "the modes were saved");

        if (xml != nullptr)
        {
            const auto modes = juce::ValueTree::fromXml (*xml);
            check (modes.getNumChildren() == 4, "four documents");
            check (modes[MappingIds::current].toString() == "user-defined", "the current mode");
            check (modes.getChild (1)[MappingIds::mode].toString() == "logic", "in mode order");
            check (findControl (modes.getChild (3), 3)[MappingIds::value].toString() == "77", "with the edits");
            check (modes.getChild (0).getChildWithName (MappingIds::controls).getNumChildren() == 108,
                   "whole documents");
        }

        root.deleteRecursively();
        std::exit (check.ok ? 0 : 1);
    };

    EXPECT_EXIT (run(), testing::ExitedWithCode (0), "");
}

//==============================================================================
// The end of a run: the settings file is looked at before the framework
// opens it, which would block for ever on a FIFO and write over a file it
// could not read.
namespace
{
class SettingsAtTheEnd : public ::testing::Test
{
protected:
    void SetUp() override { setSettingsRootOverride (root); }

    void TearDown() override
    {
        setSettingsRootOverride ({});
        root.deleteRecursively();
    }

    static juce::PropertiesFile::Options options()
    {
        auto options = MiraProX::Impl::settingsOptions();
        options.millisecondsBeforeSaving = -1;
        return options;
    }

    juce::File settingsFile() const { return options().getDefaultFile(); }

    /** Saves a model's modes as the end of a run does; gives what it said on stderr. */
    juce::String saveModesOfARun()
    {
        ::testing::internal::CaptureStderr();

        {
            MiraProX::Impl model;
            model.setCurrentMode (modeLogic);
            model.saveModes();
        }

        return ::testing::internal::GetCapturedStderr();
    }

    void writeSettings (const juce::String& modes) const
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
        juce::PropertiesFile settings (settingsFile(), options());
        settings.setValue ("modes", modes);
        settings.setValue ("other", "kept");
        ASSERT_TRUE (settings.save());
    }

    /** The modes saved in the settings file: four documents, the Logic mode's current. */
    void expectSavedModes() const
    {
        const juce::PropertiesFile settings (settingsFile(), options());
        const auto xml = settings.getXmlValue ("modes");
        ASSERT_NE (xml, nullptr);

        const auto modes = juce::ValueTree::fromXml (*xml);
        EXPECT_EQ (modes.getNumChildren(), 4);
        EXPECT_EQ (modes[MappingIds::current].toString(), "logic");
    }

    juce::String otherSetting() const { return juce::PropertiesFile (settingsFile(), options()).getValue ("other"); }

    // The settings store saves on a timer, as in the application.
    const juce::ScopedJuceInitialiser_GUI messageThread;
    // Under the test process's own home folder: each test runs in a process of its own.
    const juce::File root = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                .getNonexistentChildFile ("ordo-settings", {}, false);
};
} // namespace

TEST_F (SettingsAtTheEnd, AWholeFileKeepsItsOtherSettings)
{
    writeSettings ("<modes current=\"mackie\"/>");

    EXPECT_EQ (saveModesOfARun(), "");
    expectSavedModes();
    EXPECT_EQ (otherSetting(), "kept");

    // What a run wrote, the next run takes as it is.
    EXPECT_EQ (saveModesOfARun(), "");
    EXPECT_EQ (otherSetting(), "kept");
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (SettingsAtTheEnd, AFileThatCannotBeUsedIsMovedAsideAndWrittenAnew)
{
    writeSettings ("<modes current=\"mackie\">");
    juce::MemoryBlock before;
    ASSERT_TRUE (settingsFile().loadFileAsData (before));

    const auto aside = settingsFile().getSiblingFile ("MiraProX.conf.bad");
    const auto said = saveModesOfARun();
    EXPECT_TRUE (said.startsWith ("ordo: the settings file " + settingsFile().getFullPathName() + " cannot be used: "))
        << said;
    EXPECT_TRUE (said.endsWith ("; it was moved to " + aside.getFullPathName() + " and a new one is written\n"))
        << said;

    juce::MemoryBlock kept;
    ASSERT_TRUE (aside.loadFileAsData (kept));
    EXPECT_EQ (kept, before);

    // The new file holds only what this run saved.
    expectSavedModes();
    EXPECT_EQ (otherSetting(), "");
}

TEST_F (SettingsAtTheEnd, AFifoIsLeftAloneAndNothingIsSaved)
{
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
    const ordo::testing::FifoGuard fifo (settingsFile());
    ASSERT_TRUE (fifo.wasMade());

    EXPECT_EQ (saveModesOfARun(), "ordo: the settings file " + settingsFile().getFullPathName() +
                                      " is not a regular file (a pipe); it was left alone and the settings were "
                                      "not saved\n");

    EXPECT_EQ (fifo.getReadersReleased(), 0) << "the FIFO was opened";
    EXPECT_TRUE (ordo::testing::FifoGuard::isFifo (settingsFile()));
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

//==============================================================================
// A run may end without the model being deleted (a shutdown's SIGTERM, a
// logout): what the user changed must already be on the disk. A run of its
// own in a child process, since the singleton lives once per process; it
// ends without deleting the model, as a killed editor would.
TEST (DeviceModelDeathTest, ChangesReachTheDiskSoonAndAStartWritesNothing)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto run = []
    {
        ChildChecks check;

        const juce::ScopedJuceInitialiser_GUI messageThread;
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("ordo-settings", {}, false);
        setSettingsRootOverride (root);

        // The file of the last run, reached through a link, as some users
        // keep their settings with their other files.
        const auto settingsFile = MiraProX::Impl::settingsOptions().getDefaultFile();
        const auto kept = root.getChildFile ("kept/MiraProX.conf");
        {
            MiraProX::Impl lastRun;
            lastRun.setCurrentMode (modeProTools);
            check (settingsFile.getParentDirectory().createDirectory().wasOk(), "settings folder made");
            check (kept.getParentDirectory().createDirectory().wasOk(), "kept folder made");
            check (kept.createSymbolicLink (settingsFile, false), "link made");
            check (lastRun.saveModes().wasOk(), "the last run saved");
        }
        check (settingsFile.isSymbolicLink() && kept.existsAsFile(), "the last run wrote through the link");

        const auto longAgo = juce::Time (2001, 0, 1, 0, 0);
        check (kept.setLastModificationTime (longAgo), "file dated");

        const auto waitFor = [] (const std::function<bool()>& condition)
        {
            // A bound for a save that never comes, not a measure of speed.
            for (int slice = 0; slice < 300 && ! condition(); ++slice)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            return condition();
        };

        auto* model = MiraProX::getInstance();
        check (model->getCurrentMode() == modeProTools, "the last run restored");

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        check (kept.getLastModificationTime() == longAgo, "a start writes nothing");

        model->setCurrentMode (modeUserDefined);
        findControl (model->getCurrentMap(), 3).setProperty (MappingIds::value, 77, nullptr);

        check (waitFor ([&] { return kept.getLastModificationTime() != longAgo; }), "the change was saved");
        check (settingsFile.isSymbolicLink() && settingsFile.getLinkedTarget() == kept, "the link is still a link");
        check (settingsFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 1,
               "nothing else is left in the settings folder");
        check (kept.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 1,
               "no temporary file is left beside the file");

        // What the next run finds.
        MiraProX::Impl nextRun;
        check (nextRun.restoreModes().wasOk(), "the next run restores");
        check (nextRun.getCurrentMode() == modeUserDefined, "the mode of the change");
        check ((int) findControl (nextRun.getModeMap (modeUserDefined), 3)[MappingIds::value] == 77,
               "the edit of the change");

        root.deleteRecursively();
        std::_Exit (check.ok ? 0 : 1);
    };

    EXPECT_EXIT (run(), testing::ExitedWithCode (0), "");
}

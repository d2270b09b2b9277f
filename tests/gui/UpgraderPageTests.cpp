#include "support/FakeMidiPorts.h"
#include "upgrader/FirmwareCatalogue.h"
#include "upgrader/ProductId.h"
#include "upgrader/pages/FirmwareSelectComponent.h"
#include "upgrader/pages/FirmwareUpgradeComponent.h"

#include <gtest/gtest.h>

#include <deque>

/*  The firmware upgrader's page: its steps, buttons, titles and message
    boxes. The choosers, boxes and pauses are answered by the test through
    the page's dialogs, so nothing here waits for a person.
*/
namespace
{
class UpgraderPage : public testing::Test
{
protected:
    UpgraderPage()
        : portScope (ports)
    {
        varo::serviceMode = false;
    }

    ~UpgraderPage() override { varo::serviceMode = false; }

    varo::FirmwareUpgradeComponent& page (bool online = true)
    {
        if (pageComponent == nullptr)
        {
            pageComponent = std::make_unique<varo::FirmwareUpgradeComponent> (79, online);
            auto& dialogs = pageComponent->getDialogs();

            dialogs.showMessage = [this] (juce::MessageBoxIconType, const juce::String& title, const juce::String& text)
            { boxes.add (title + ": " + text); };

            dialogs.choosePort = [this] (const juce::StringArray& names) -> std::optional<juce::String>
            {
                ++portChoosers;
                offeredPorts = names;
                if (portAnswers.empty())
                    return std::nullopt;
                const auto answer = portAnswers.front();
                portAnswers.pop_front();
                return answer;
            };

            dialogs.chooseFile = [this] (const juce::File&)
            {
                ++fileChoosers;
                if (onFileChooser)
                    onFileChooser();
                return fileAnswer;
            };

            dialogs.pause = [this] (int milliseconds) { pauses.add (milliseconds); };
        }

        return *pageComponent;
    }

    /** The enabled step buttons, as a string of 0s and 1s. */
    juce::String enabledButtons()
    {
        juce::String enabled;
        for (int i = 0; i < varo::FirmwareUpgradeComponent::numSteps; ++i)
            enabled << (page().getStepButton (i).isEnabled() ? "1" : "0");
        return enabled;
    }

    void click (int step) { page().buttonClicked (&page().getStepButton (step)); }

    /** The mouse pressed (or released) over a step button, through the
        window's peer, as the window system's events come.
    */
    void mouse (int step, bool down)
    {
        auto& button = page().getStepButton (step);
        const auto centre = button.getBounds().getCentre().toFloat();

        // The pointer itself goes there too: JUCE asks where it is when it
        // re-enables a button.
        juce::Desktop::setMousePosition (button.getScreenBounds().getCentre());
        page().getPeer()->handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, centre,
            down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::Time::currentTimeMillis());
    }

    /** Delivers what waits in the message queue now. */
    static void deliverQueued()
    {
        const auto delivered = std::make_shared<bool> (false);
        ASSERT_TRUE (juce::MessageManager::callAsync ([delivered] { *delivered = true; }));

        while (! *delivered)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    static bool haveDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

    /** A page that has come through Connect and Erase on "Mira Pro". */
    void connectAndErase()
    {
        ports.addPort ("Mira Pro");
        portAnswers.push_back ("Mira Pro");
        click (0);
        click (1);
        ASSERT_EQ (page().getStep(), 1);
    }

    ordo::testing::FakeMidiPortSystem ports;
    ordo::ScopedMidiPortSystem portScope;
    std::unique_ptr<varo::FirmwareUpgradeComponent> pageComponent;

    std::deque<juce::String> portAnswers; // what the port chooser returns, in order; empty: cancelled
    int portChoosers = 0;
    juce::StringArray offeredPorts; // what the last port chooser listed
    juce::File fileAnswer;
    int fileChoosers = 0;
    std::function<void()> onFileChooser;
    juce::StringArray boxes;
    juce::Array<int> pauses;
};
} // namespace

TEST_F (UpgraderPage, StepsEnableTheirButtonsAndShowTheirProgress)
{
    struct Row
    {
        int step;
        const char* enabled;
        double progress;
    };

    const Row rows[] = { { -1, "10000", 0.0 }, { 0, "11000", 0.2 }, { 1, "11100", 0.4 },
                         { 2, "11110", 0.6 },  { 3, "11111", 0.8 }, { 4, "11111", 1.0 } };

    EXPECT_EQ (enabledButtons(), "10000");

    for (const auto& row : rows)
    {
        page().setStep (row.step);
        EXPECT_EQ (enabledButtons(), row.enabled) << row.step;
        EXPECT_DOUBLE_EQ (page().getProgress(), row.progress) << row.step;
    }

    page().setStepButtonsBusy (true);
    EXPECT_EQ (enabledButtons(), "00000");
    page().setStepButtonsBusy (false);
    EXPECT_EQ (enabledButtons(), "11111");
}

TEST_F (UpgraderPage, TheLayoutAndTextsOfThePage)
{
    auto& online = page();
    EXPECT_EQ (online.getWidth(), 514);
    EXPECT_EQ (online.getHeight(), 464);
    EXPECT_EQ (online.getStatusLabel().getText(), "Upgrade Progress");
    EXPECT_EQ (online.getStepButton (3).getButtonText(), "Select Version");
    EXPECT_EQ (online.getStepButton (0).getBounds(), juce::Rectangle<int> (17, 92, 90, 20));
    EXPECT_EQ (online.getStepButton (4).getBounds(), juce::Rectangle<int> (401, 92, 90, 20));
    EXPECT_EQ (online.getInstruction (0).getText(),
               "Please connect your Varo device and click \"Connect\" button to create the connection.");
    EXPECT_EQ (online.getInstruction (0).getBounds(), juce::Rectangle<int> (93, 130, 407, 50));
    EXPECT_EQ (online.getNoteText().getBounds(), juce::Rectangle<int> (93, 186, 407, 50));

    varo::FirmwareUpgradeComponent offline (79, false);
    EXPECT_EQ (offline.getStepButton (3).getButtonText(), "Load File");
    EXPECT_TRUE (offline.getInstruction (3).getText().startsWith ("Download the latest firmware on \"https://"));
    EXPECT_TRUE (offline.getInstruction (3).getText().endsWith (
        "\", then click the \"Load File\" button to browse the firmware file."));
}

TEST_F (UpgraderPage, TheHiddenKeysSetServiceModeAndOfflineMode)
{
    auto& upgrader = page();

    upgrader.keyPressed (juce::KeyPress ('m'));
    EXPECT_EQ (upgrader.getTitleText(), "Firmware Upgrade [M]");
    EXPECT_FALSE (upgrader.isOnlineMode());
    EXPECT_EQ (upgrader.getStepButton (3).getButtonText(), "Select Version"); // the texts stay

    upgrader.keyPressed (juce::KeyPress ('t'));
    EXPECT_EQ (upgrader.getTitleText(), "Firmware Upgrade.");
    EXPECT_TRUE (varo::serviceMode);

    upgrader.keyPressed (juce::KeyPress ('M'));
    EXPECT_EQ (upgrader.getTitleText(), "Firmware Upgrade.");
    EXPECT_TRUE (upgrader.isOnlineMode());

    upgrader.keyPressed (juce::KeyPress ('T'));
    EXPECT_EQ (upgrader.getTitleText(), "Firmware Upgrade");
    EXPECT_FALSE (varo::serviceMode);
}

TEST_F (UpgraderPage, ConnectRecognisesTheProductFromThePort)
{
    struct Row
    {
        const char* port;
        bool service;
        int step;
        const char* title;
        const char* box;
    };

    const auto miraPro = varo::productName (79);
    const Row rows[] = {
        { "Mira Pro", false, 0, "", "" },
        { "Varo firmware upgrade", false, -1, "Firmware Upgrade",
          "Firmware Upgrade: It looks like your device is already in firmware upgrade mode. \nPlease turn off and turn "
          "on the device and try again." },
        { "USB Thing", false, -1, "Firmware Upgrade",
          "Firmware Upgrade: This device is not able to be upgraded by this software." },
        { "USB Thing", true, 0, "", "" },
    };

    ports.addPort ("Mira Pro");

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.port) + (row.service ? ", service mode" : ""));
        pageComponent = nullptr;
        boxes.clear();
        varo::serviceMode = row.service;
        portAnswers = { row.port };

        click (0);

        EXPECT_EQ (page().getStep(), row.step);
        EXPECT_EQ (boxes.joinIntoString ("|"), row.box);
        EXPECT_EQ (page().getTitleText(), *row.title != 0 ? juce::String (row.title) : "Firmware Upgrade: " + miraPro);
    }

    // Cancelled: the title loses its suffix, nothing else happens.
    pageComponent = nullptr;
    click (0);
    EXPECT_EQ (page().getStep(), -1);
    EXPECT_EQ (page().getTitleText(), "Firmware Upgrade");
}

TEST_F (UpgraderPage, ConnectWaitsForPortsToAppear)
{
    // No MIDI input at all: five tries a second apart, each in the title.
    juce::StringArray titles;
    page().getDialogs().pause = [&] (int milliseconds)
    {
        pauses.add (milliseconds);
        titles.add (page().getTitleText());
    };

    portAnswers = { "" };
    click (0);

    EXPECT_EQ (pauses, juce::Array<int> ({ 1000, 1000, 1000, 1000, 1000 }));
    EXPECT_EQ (titles[1], "Firmware Upgrade: (1)");
    EXPECT_EQ (page().getTitleText(), "Firmware Upgrade: (5)");
    EXPECT_EQ (boxes,
               juce::StringArray { "Firmware Upgrade: This device is not able to be upgraded by this software." });
}

TEST_F (UpgraderPage, EraseSendsTheRequestAndActivateOpensTheUpgradePort)
{
    connectAndErase();

    // The request, twice, to the running port; then the device's restart.
    EXPECT_EQ (ports.sent.size(), 2u);
    EXPECT_EQ (pauses.getLast(), 1300);
    EXPECT_EQ (enabledButtons(), "11100");

    // Cancelled chooser: back to step 2's buttons.
    click (2);
    EXPECT_EQ (enabledButtons(), "11100");
    EXPECT_TRUE (boxes.isEmpty());

    // Not the upgrade port.
    portAnswers = { "Mira Pro" };
    click (2);
    EXPECT_EQ (boxes, juce::StringArray { "Step 3: Please select the unit \"Varo firmware upgrade\"\nNo device has "
                                          "shown a \"Varo firmware upgrade\" port since \"Erase\" yet." });
    EXPECT_EQ (enabledButtons(), "11100");

    // The upgrade port, which does not open here.
    ports.addPort ("Varo firmware upgrade");
    portAnswers = { "Varo firmware upgrade" };
    click (2);
    EXPECT_EQ (boxes[1], "Midi Device: Could not open the selected MIDI input device: Varo firmware upgrade");
    EXPECT_EQ (enabledButtons(), "11100");
    EXPECT_EQ (page().getUpgradePortName(), "Varo firmware upgrade");
}

TEST_F (UpgraderPage, ClicksThatComeWhileEraseWaitsStartNothing)
{
    if (! haveDisplay())
        GTEST_SKIP() << "the clicks go through a window: this test needs an X display (run it under Xvfb)";

    // How the window system's events for the press and the release reach the
    // page: during the pause (its loop delivers them), queued during the
    // pause and delivered after it (a pause that blocks), or after the step.
    enum When
    {
        duringPause,
        queuedDuringPause,
        afterStep
    };

    struct Row
    {
        const char* what;
        When press;
        When release;
        bool unitRestarts; // the running port goes during the pause
        size_t requests;   // upgrade-mode request messages sent in all
    };

    const Row rows[] = {
        { "a second click in the pause", duringPause, duringPause, true, 2 },
        { "a click queued in the pause", queuedDuringPause, queuedDuringPause, true, 2 },
        { "a press in the pause, released after the step", duringPause, afterStep, true, 2 },
        { "a click after the step is a click", afterStep, afterStep, false, 4 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        pageComponent = nullptr;
        ports.removePort ("Mira Pro");
        ports.sent.clear();
        ports.addPort ("Mira Pro");
        page().addToDesktop (0);
        page().setVisible (true);
        portAnswers = { "Mira Pro" };
        click (0);

        juce::String buttonsInPause;
        page().getDialogs().pause = [&] (int)
        {
            buttonsInPause = enabledButtons();

            if (row.unitRestarts)
                ports.removePort ("Mira Pro");

            for (const auto& [when, down] : { std::pair (row.press, true), std::pair (row.release, false) })
            {
                if (when == duringPause)
                    mouse (1, down);
                else if (when == queuedDuringPause)
                    juce::MessageManager::callAsync ([this, down = down] { mouse (1, down); });
            }
        };

        click (1);

        for (const auto& [when, down] : { std::pair (row.press, true), std::pair (row.release, false) })
            if (when == afterStep)
                mouse (1, down);

        deliverQueued();

        EXPECT_EQ (buttonsInPause, "00000"); // the step shows it is busy
        EXPECT_EQ (ports.sent.size(), row.requests);
        EXPECT_EQ (page().getStep(), 1);
        EXPECT_EQ (enabledButtons(), "11100");
        EXPECT_FALSE (page().isStepRunning());
    }
}

TEST_F (UpgraderPage, EraseKeepsTheActivateStepWhenTheUnitCameUpInItsLoaderSinceTheRequest)
{
    // A second Erase that finds the running port gone.
    struct Row
    {
        const char* what;
        bool loaderBefore; // a device in its loader before the request
        bool requested;    // the first Erase sent the request
        bool loaderAfter;  // a device came up in its loader since
        int step;
    };

    const Row rows[] = {
        { "the unit came up in its loader", false, true, true, 1 },
        { "one more of the same name came up", true, true, true, 1 },
        { "only a loader that was there before", true, true, false, 0 },
        { "no request was sent", false, false, true, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        pageComponent = nullptr;
        ports.removePort ("Mira Pro");
        ports.removePort ("Varo firmware upgrade");
        ports.sent.clear();
        ports.addPort ("Mira Pro");

        if (row.loaderBefore)
            ports.addPort ("Varo firmware upgrade");

        portAnswers = { "Mira Pro" };
        click (0);

        if (row.requested)
            click (1);

        ports.removePort ("Mira Pro");

        if (row.loaderAfter)
            ports.addPort ("Varo firmware upgrade");

        click (1);

        EXPECT_EQ (page().getStep(), row.step);
        EXPECT_EQ (enabledButtons(), juce::String (row.step == 1 ? "11100" : "11000"));
        EXPECT_EQ (ports.sent.size(), row.requested ? 2u : 0u);

        // Left at Erase, the user is told why.
        EXPECT_EQ (boxes, row.step == 1 ? juce::StringArray()
                                        : juce::StringArray { "Midi Device: Could not open the selected MIDI output "
                                                              "device: Mira Pro\nNothing was sent. Connect the "
                                                              "device, then start again with \"Connect\"." });
        boxes.clear();
    }
}

TEST_F (UpgraderPage, EraseKeepsTheWindowPaintingWhileItWaits)
{
    // The page's own pause, without the fixture's: a timer stands for the
    // window's painting, and clicks again once the pause has begun.
    ports.addPort ("Mira Pro");
    varo::FirmwareUpgradeComponent upgrader (79, true);
    upgrader.getDialogs().choosePort = [] (const juce::StringArray&) -> std::optional<juce::String>
    { return juce::String ("Mira Pro"); };
    upgrader.buttonClicked (&upgrader.getStepButton (0));

    struct Clicker : juce::Timer
    {
        void timerCallback() override
        {
            if (ticks++ == 0 && page->getStep() == 1)
            {
                buttonsInPause = page->getStepButton (1).isEnabled() ? "enabled" : "disabled";
                page->buttonClicked (&page->getStepButton (1));
            }
        }

        varo::FirmwareUpgradeComponent* page = nullptr;
        int ticks = 0;
        juce::String buttonsInPause;
    } clicker;

    clicker.page = &upgrader;
    clicker.startTimer (5);
    upgrader.buttonClicked (&upgrader.getStepButton (1));
    clicker.stopTimer();

    EXPECT_GT (clicker.ticks, 0);
    EXPECT_EQ (clicker.buttonsInPause, "disabled");
    EXPECT_EQ (ports.sent.size(), 2u);
    EXPECT_EQ (upgrader.getStep(), 1);
}

TEST_F (UpgraderPage, EscapeDuringAStepClosesTheWindowOnceTheStepIsOver)
{
    if (! haveDisplay())
        GTEST_SKIP() << "the page sits in its window: this test needs an X display (run it under Xvfb)";

    // Closed during Erase's pause, the window would send its reset before the
    // unit had come up in its loader.
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Firmware Upgrade";
    options.escapeKeyTriggersCloseButton = true;
    options.content.setNonOwned (&page());
    const juce::Component::SafePointer<juce::DialogWindow> window (options.launchAsync());
    ASSERT_NE (window, nullptr);

    ports.addPort ("Mira Pro");
    portAnswers = { "Mira Pro" };
    click (0);

    bool openAfterEscape = false;
    page().getDialogs().pause = [&] (int)
    {
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        openAfterEscape = window->isVisible();
    };

    click (1);

    EXPECT_TRUE (openAfterEscape);
    EXPECT_EQ (page().getStep(), 1);
    EXPECT_FALSE (window != nullptr && window->isVisible());

    deliverQueued();
    if (window != nullptr)
        delete window.getComponent();
}

TEST_F (UpgraderPage, LoadFileTakesOnlyAFileNamedForTheProduct)
{
    const juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto wrong = folder.getChildFile ("tonda_3_v2.bin");
    ASSERT_TRUE (wrong.replaceWithText ("not for a MiraPro"));

    page (false);
    connectAndErase();
    page().setStep (2);

    fileAnswer = wrong;
    click (3);
    EXPECT_EQ (boxes, juce::StringArray { "Load File: Not the matching firmware!" });
    EXPECT_EQ (page().getStep(), 2);

    // Cancelled: nothing loaded, nothing said.
    fileAnswer = juce::File();
    click (3);
    EXPECT_EQ (boxes.size(), 1);
    EXPECT_EQ (page().getStep(), 2);

    folder.deleteRecursively();
}

TEST_F (UpgraderPage, ASecondClickOnSelectVersionWhileTheFirstWaitsDoesNothing)
{
    page (false);
    connectAndErase();
    page().setStep (2);

    // The chooser is open (its modal loop runs) when the button is clicked again.
    onFileChooser = [this] { click (3); };
    click (3);

    EXPECT_EQ (fileChoosers, 1);
}

TEST_F (UpgraderPage, AnUpgradeThatFailsShowsItsErrorAndStartsOver)
{
    connectAndErase();
    click (4); // no port open: the run refuses at once

    EXPECT_EQ (boxes, juce::StringArray { "Firmware Upgrade Error: No MIDI input device is open" });
    EXPECT_EQ (page().getStep(), -1);
    EXPECT_EQ (enabledButtons(), "10000");
    EXPECT_EQ (page().getRunningPortName(), "");
    EXPECT_EQ (page().getStatusLabel().getText(), "Firmware Upgrade");
    EXPECT_EQ (pauses.getLast(), 600);
}

TEST_F (UpgraderPage, WithoutAFirmwareServerSelectVersionSaysSoAndOffersAFile)
{
    // No firmware server is named in the user's settings (the test's HOME):
    // nothing is asked of the network, the page says how to name one, and
    // the user can still pick a file.
    connectAndErase();
    page().setStep (2);

    click (3);

    ASSERT_EQ (boxes.size(), 1);
    EXPECT_TRUE (
        boxes[0].startsWith ("Firmware Version: No firmware server is set: add a line \"firmware-server = URL\""))
        << boxes[0];
    EXPECT_EQ (fileChoosers, 1);
    EXPECT_EQ (page().getStep(), 2);
}

TEST_F (UpgraderPage, TextFromOutsideIsShownWithoutControlCharacters)
{
    // A server named with a terminal escape and a line break in the user's
    // settings: the box quotes it, but shows neither.
    const auto settings = varo::getUserSettingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("firmware-server = ftp://x\x1b"
                                           "[2J\x0b"
                                           "fake line\n"));

    connectAndErase();
    page().setStep (2);
    click (3);

    ASSERT_EQ (boxes.size(), 1);
    EXPECT_TRUE (boxes[0].contains ("ftp://x?[2J?fake line")) << boxes[0];
    EXPECT_TRUE (settings.deleteFile());

    // A catalogue's names and versions in the version chooser.
    juce::ValueTree catalogue ("firmwares");
    juce::ValueTree entry ("firmware");
    entry.setProperty ("pid", 79, nullptr);
    entry.setProperty ("name",
                       juce::String::fromUTF8 ("Evil\xC2\x9B"
                                               "2J\nOK"),
                       nullptr);
    entry.setProperty ("version", "1\r" + juce::String::repeatedString ("9", 200), nullptr);
    catalogue.appendChild (entry, nullptr);

    varo::FirmwareSelectComponent chooser (catalogue, juce::URL ("https://firmware.test/"));
    EXPECT_EQ (chooser.getVersionBox().getItemText (0),
               "Evil?2J?OK v1?" + juce::String::repeatedString ("9", 115) + "...");
}

TEST_F (UpgraderPage, ClosingTheWindowDuringTheRunStopsItAtABlockBoundaryAndResetsTheDevice)
{
    connectAndErase();
    ports.opensInputs = true;
    ports.addPort ("Varo firmware upgrade");
    portAnswers = { "Varo firmware upgrade" };
    click (2);
    ASSERT_TRUE (page().getUpgradeHandler() != nullptr && page().getUpgradeHandler()->portsOpen())
        << boxes.joinIntoString ("\n").toStdString();

    const juce::TemporaryFile image (".bin");
    ASSERT_TRUE (image.getFile().replaceWithData (juce::MemoryBlock (1024, true).getData(), 1024));
    page().getUpgradeHandler()->loadFirmware (image.getFile());

    // The loader's side, on the message loop the run keeps going while it
    // waits: the window is closed while the connect block waits for its
    // answer, then the loader answers whatever block has come whole.
    const auto requestMessages = ports.sent.size();

    struct Loader : juce::Timer
    {
        void timerCallback() override
        {
            const auto loaderBytes = (int) (ports->sent.size() - first);

            if (loaderBytes == 17 && answered == 0)
            {
                closeTaken = page->closeOnceStepIsOver();
                ports->deliver ("Varo firmware upgrade", juce::MidiMessage (0x9F, 0x7F, 0));
                ++answered;
            }
            else if (loaderBytes == 34 && answered == 1)
            {
                ports->deliver ("Varo firmware upgrade", juce::MidiMessage (0x9F, 0x02, 0));
                ++answered;
            }
        }

        ordo::testing::FakeMidiPortSystem* ports = nullptr;
        varo::FirmwareUpgradeComponent* page = nullptr;
        size_t first = 0;
        int answered = 0;
        bool closeTaken = false;
    } loader;

    loader.ports = &ports;
    loader.page = &page();
    loader.first = requestMessages;
    loader.startTimer (1);
    click (4);
    loader.stopTimer();

    EXPECT_TRUE (loader.closeTaken);
    EXPECT_EQ (loader.answered, 2);

    // The connect block, whole, then the reset block: nothing was erased.
    std::vector<juce::uint8> sent;
    for (auto i = requestMessages; i < ports.sent.size(); ++i)
        sent.push_back ((juce::uint8) varo::decodeLoaderByte (
            juce::MidiMessage (ports.sent[i].bytes.data(), (int) ports.sent[i].bytes.size())));

    std::vector<juce::uint8> expected;
    for (const auto byte : varo::makeConnectBlock())
        expected.push_back (byte);
    for (const auto byte : varo::makeResetBlock())
        expected.push_back (byte);

    EXPECT_EQ (sent, expected);

    // The window closes as the step returns: no outcome box first.
    EXPECT_TRUE (boxes.isEmpty()) << boxes.joinIntoString ("\n").toStdString();
}

TEST_F (UpgraderPage, ActivateGoesOnOnlyWithALoaderThatCameAfterTheRequest)
{
    // A device left in its loader before Erase: its loader must get neither
    // the blocks nor the reset meant for the unit being upgraded.
    ports.opensInputs = true;
    ports.addPort ("Varo firmware upgrade");
    connectAndErase();
    ports.removePort ("Mira Pro");

    // The unit has not come up yet: the old loader is not offered, and
    // taken anyway it is refused, saying why.
    portAnswers = { "Varo firmware upgrade" };
    click (2);
    EXPECT_FALSE (offeredPorts.contains ("Varo firmware upgrade")) << offeredPorts.joinIntoString (", ");
    ASSERT_EQ (boxes.size(), 1);
    EXPECT_TRUE (boxes[0].startsWith ("Step 3: Please select the unit \"Varo firmware upgrade\"\nThe \"Varo firmware "
                                      "upgrade\" port shown was there before \"Erase\""))
        << boxes[0];
    EXPECT_EQ (page().getStep(), 1);
    EXPECT_FALSE (page().getUpgradeHandler()->portsOpen());

    // The unit comes up in its loader: that one is offered, and opened.
    ports.addPort ("Varo firmware upgrade 2");
    portAnswers = { "Varo firmware upgrade 2" };
    click (2);
    EXPECT_EQ (offeredPorts, juce::StringArray { "Varo firmware upgrade 2" });
    EXPECT_EQ (page().getStep(), 2);
    EXPECT_TRUE (page().getUpgradeHandler()->portsOpen());

    // Closing the window resets that unit only.
    ports.sent.clear();
    pageComponent = nullptr;
    ASSERT_FALSE (ports.sent.empty());

    for (const auto& message : ports.sent)
        EXPECT_EQ (message.port, "Varo firmware upgrade 2");
}

namespace
{
/** The firmware server of the tests, on this computer, named in the user's
    settings for as long as it lives.
*/
class LocalFirmwareServer
{
public:
    LocalFirmwareServer()
    {
        root = folder.getFile().getChildFile ("root");
        EXPECT_TRUE (root.getChildFile ("images").createDirectory().wasOk());

        const juce::StringArray arguments { "/usr/bin/env", "python3", ORDO_FIRMWARE_SERVER, "--root",
                                            root.getFullPathName() };
        server = std::make_unique<juce::ChildProcess>();
        EXPECT_TRUE (server->start (arguments, juce::ChildProcess::wantStdOut));

        // "serving <root> at http://127.0.0.1:<port>/"
        juce::String line;
        for (char c = 0; server->readProcessOutput (&c, 1) == 1 && c != '\n';)
            line << c;

        base = line.fromFirstOccurrenceOf (" at ", false, false).trim();
        EXPECT_TRUE (base.startsWith ("http://127.0.0.1:")) << line;
        EXPECT_TRUE (settings.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (settings.replaceWithText ("firmware-server = " + base + "\n"));
    }

    ~LocalFirmwareServer()
    {
        settings.deleteFile();
        server->kill();
    }

    juce::TemporaryFile folder;
    juce::File root;
    juce::String base;
    const juce::File settings = varo::getUserSettingsFile();
    std::unique_ptr<juce::ChildProcess> server;
};
} // namespace

TEST_F (UpgraderPage, AFailedCatalogueOrDownloadShowsWhy)
{
    LocalFirmwareServer server;
    connectAndErase();
    page().setStep (2);

    // No catalogue on the server: the reason, then the file chooser.
    click (3);
    ASSERT_EQ (boxes.size(), 1);
    EXPECT_EQ (boxes[0], "Firmware Version: The firmware server is currently unavailable.\nHTTP status 404: " +
                             server.base + "firmware.xml\nChoose the firmware file instead.");
    EXPECT_EQ (fileChoosers, 1);

    // A catalogue whose image is missing: the download's reason.
    ASSERT_TRUE (server.root.getChildFile ("firmware.xml")
                     .replaceWithText ("<firmwares><firmware pid=\"79\" name=\"MiraPro\" version=\"2\" "
                                       "fw=\"images/mira_pro_ex_2.bin\"/></firmwares>"));
    page().getDialogs().chooseVersion = [] (const juce::ValueTree& entries, const juce::URL& base)
    { return std::optional<juce::URL> (varo::firmwareUrlOf (base, entries.getChild (0))); };

    boxes.clear();
    click (3);
    ASSERT_EQ (boxes.size(), 1);
    EXPECT_EQ (boxes[0], "Firmware Donwload: Could not download firmware file\nHTTP status 404: " + server.base +
                             "images/mira_pro_ex_2.bin");
    EXPECT_EQ (page().getStep(), 2);
}

/*
 * Runs the editor through simulated clicks, files and MIDI ports, then checks the screen, the
 * model, the alerts and the messages sent. Ports added before the screen is first used decide the
 * layout it starts with. Questions that would open a file chooser or a replace prompt go to
 * callbacks set by the tests, which often return a local variable that the test changes between
 * clicks. The chosen device lives in selectedDeviceName, which the dialog reads when it is built
 * and writes on Connect.
 */
#include "EditorFixture.h"

#include "editor/DeviceSelectComponent.h"
#include "model/MappingFile.h"

/*  The command buttons and the layout that follows the unit. */
using Commands = EditorFixture;

TEST_F (Commands, TheLayoutFollowsTheUnitFoundAtStart)
{
    // A port that belongs to no unit comes first, so the search has to pass over it to reach the
    // Mira Ex.
    ports.addPort ("Midi Through");
    ports.addPort ("Mira Ex");

    EXPECT_TRUE (screen().isCompactLayout());
    EXPECT_EQ (screen().getWidth(), 760);
    EXPECT_FALSE (screen().getControlSection().isVisible());
    EXPECT_EQ (model().getDeviceId(), 89);
    EXPECT_EQ (selectedDeviceName, "Mira Ex");
}

TEST_F (Commands, WithoutAUnitTheLayoutIsFull)
{
    // A port is present but its name is not taken for a unit, so the result must equal that of
    // having no port.
    ports.addPort ("Tonda 3S");

    EXPECT_FALSE (screen().isCompactLayout());
    EXPECT_EQ (screen().getWidth(), 1010);
    EXPECT_EQ (model().getDeviceId(), 79);
    EXPECT_EQ (selectedDeviceName, "");
}

TEST_F (Commands, AClickOnThePictureSwitchesTheLayout)
{
    auto& content = screen();
    const auto source = juce::Desktop::getInstance().getMainMouseSource();

    // Calls mouseDown directly with a made-up event, so no window is needed and hit-testing is
    // skipped. Whether a real click would arrive at the screen is checked in
    // EveryPixelOfThePictureIsTheScreens.
    const auto clickAt = [&] (juce::Point<int> point)
    {
        const auto position = point.toFloat();
        content.mouseDown (juce::MouseEvent (source, position, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &content, &content,
                                             juce::Time::getCurrentTime(), position, juce::Time::getCurrentTime(), 1,
                                             false));
    };

    clickAt (content.getPictureBounds().getCentre());
    EXPECT_TRUE (content.isCompactLayout());
    EXPECT_EQ (model().getDeviceId(), 89);

    // The bounds are asked for again because the layout has changed since the last click.
    clickAt (content.getPictureBounds().getCentre());
    EXPECT_FALSE (content.isCompactLayout());
    EXPECT_EQ (content.getWidth(), 1010);
    EXPECT_EQ (model().getDeviceId(), 79);

    // This point is outside the picture. The layout is full by now, so a click wrongly taken for
    // one on the picture would show as compact.
    clickAt ({ 5, 5 });
    EXPECT_FALSE (content.isCompactLayout());
}

TEST_F (Commands, EveryPixelOfThePictureIsTheScreens)
{
    // The channel strip area overlaps the bottom of the picture; a click
    // there must reach the screen, not the area.
    auto& content = screen();
    content.setVisible (true); // hit-testing only finds visible components

    for (const auto compact : { false, true })
    {
        content.setCompactLayout (compact);
        const auto picture = content.getPictureBounds();

        // getBottom() and getRight() lie one past the last pixel, hence the < in both loops.
        // ASSERT_EQ ends the test at the first wrong pixel instead of printing a failure for each
        // one.
        for (int y = picture.getY(); y < picture.getBottom(); ++y)
            for (int x = picture.getX(); x < picture.getRight(); ++x)
                ASSERT_EQ (content.getComponentAt (x, y), &content)
                    << (compact ? "compact" : "full") << " layout, pixel " << x << ", " << y;
    }

    // The areas' controls still take their own clicks.
    content.setCompactLayout (false);
    auto& knob = *strip (1).knob;
    // getComponentAt expects coordinates relative to the screen component, so its own position is
    // subtracted from the knob's centre on the desktop.
    EXPECT_EQ (content.getComponentAt (knob.getScreenBounds().getCentre() - content.getScreenPosition()), &knob);
}

TEST_F (Commands, SendDataReportsTheOutcome)
{
    click (screen().getSendButton());
    EXPECT_EQ (alerts, juce::StringArray { "Send Mapping: No device selected" });
    EXPECT_TRUE (ports.sent.empty());

    // The unit appears after the screen was built and no dialog is opened: Send Data has to look
    // for it and select it by itself.
    ports.addPort ("Mira Pro");
    click (screen().getSendButton());

    // alerts keeps the earlier entries, so the second outcome is at index 1.
    EXPECT_EQ (alerts[1], "Send Mapping: Done!");
    EXPECT_EQ (ports.sent.size(), 250u);
    EXPECT_EQ (selectedDeviceName, "Mira Pro");
}

TEST_F (Commands, LoadAndSaveThroughTheChooser)
{
    const juce::TemporaryFile saved (".ordo");
    juce::File answer;
    // The asker holds a reference to answer, so each assignment below decides what the next click
    // on Load or Save receives.
    screen().setFileAsker ([&answer] (const juce::String&, bool, const juce::File&) { return answer; });

    // A user-defined file, edited.
    auto map = createMapping (modeUserDefined);
    // Control 1 is the one shown on the rec button of strip 1: type "cc" with value 7 must read
    // "CC7" there.
    findControl (map, 1).setProperty (MappingIds::type, "cc", nullptr);
    findControl (map, 1).setProperty (MappingIds::value, 7, nullptr);
    ASSERT_TRUE (writeMappingFile (map, saved.getFile()).wasOk());
    // The mode is meant to hold its factory messages before the load, so that "CC7" on the button
    // can only have come from the file.
    auto reset = model().getModeMap (modeUserDefined);
    applyFactoryMessages (reset);

    answer = saved.getFile();
    click (screen().getLoadButton());

    EXPECT_TRUE (alerts.isEmpty());
    EXPECT_EQ (screen().getModeBox().getText(), "4) User Defined (MCP)");
    EXPECT_EQ (strip (1).rec->getButtonText(), "CC7");

    // Not a mapping: refused, nothing changes.
    const juce::TemporaryFile junk (".ordo");
    ASSERT_TRUE (junk.getFile().replaceWithText ("not xml"));
    answer = junk.getFile();
    click (screen().getLoadButton());
    EXPECT_EQ (alerts, juce::StringArray { "Load Mapping: Could not load mapping data: the file is not XML (line 1, "
                                           "column 1: text before the first element)" });
    EXPECT_EQ (strip (1).rec->getButtonText(), "CC7");

    // Cancelled: nothing at all.
    answer = juce::File();
    // An empty File stands for a cancelled chooser. Neither button may raise an alert then, so the
    // count stays at the one from the refused load.
    click (screen().getLoadButton());
    click (screen().getSaveButton());
    EXPECT_EQ (alerts.size(), 1);

    // The parent folder doesn't exist, which makes the write fail.
    answer = saved.getFile().getSiblingFile ("no-such-folder").getChildFile ("x.ordo");
    click (screen().getSaveButton());
    EXPECT_EQ (alerts[1], "Save Mapping: Failed to write mapping file");
}

TEST_F (Commands, AFileOpenedFromOutsideLoadsAsLoadFileDoes)
{
    // What a double-click hands the editor: no chooser is asked.
    screen().setFileAsker (
        [] (const juce::String&, bool, const juce::File&) -> juce::File
        {
            ADD_FAILURE();
            return {};
        });

    const juce::TemporaryFile saved (".ordo");
    auto map = createMapping (modeUserDefined);
    findControl (map, 1).setProperty (MappingIds::type, "cc", nullptr);
    findControl (map, 1).setProperty (MappingIds::value, 7, nullptr);
    ASSERT_TRUE (writeMappingFile (map, saved.getFile()).wasOk());

    screen().openMappingFile (saved.getFile());
    EXPECT_TRUE (alerts.isEmpty());
    EXPECT_EQ (screen().getModeBox().getText(), "4) User Defined (MCP)");
    // Nobody chose this mode: it comes from the file and must reach both the model and the mode
    // box.
    EXPECT_EQ (model().getCurrentMode(), modeUserDefined);
    EXPECT_EQ (strip (1).rec->getButtonText(), "CC7");

    // Refused, with the alert Load File gives, and nothing changes: not the
    // mapping, not the mode, and no step to undo.
    const juce::TemporaryFile junk (".ordo");
    ASSERT_TRUE (junk.getFile().replaceWithText ("not xml"));
    const auto folder = saved.getFile().getParentDirectory();

    // Three ways to be refused: a file that isn't XML, a folder, and a path where nothing exists.
    for (const auto& refused : { junk.getFile(), folder, folder.getChildFile ("no such file.ordo") })
    {
        // Each round starts in Logic, so a refused file that still switched the mode would show in
        // the box. Going back to user-defined afterwards shows that the mapping loaded earlier is
        // intact.
        chooseMode (modeLogic);
        // Cleared in every round, so the size check counts only this file's alert.
        alerts.clear();
        screen().openMappingFile (refused);
        ASSERT_EQ (alerts.size(), 1) << refused.getFullPathName();
        EXPECT_TRUE (alerts[0].startsWith ("Load Mapping: Could not load mapping data: the file ")) << alerts[0];
        EXPECT_EQ (screen().getModeBox().getText(), "2) Logic");
        chooseMode (modeUserDefined);
        EXPECT_EQ (strip (1).rec->getButtonText(), "CC7");
    }

    // Only the last round's alert is left, the one for the missing file.
    EXPECT_EQ (alerts, juce::StringArray { "Load Mapping: Could not load mapping data: the file does not exist" });

    // One step: undone, the factory mapping and the mode before it are back.
    chooseMode (modeLogic);
    // Choosing a mode leaves no step to undo. Despite all the switches above, the first undo
    // therefore takes back the load and returns to MCP, the mode before it, and the second one
    // finds nothing.
    EXPECT_TRUE (screen().undoLastChange());
    EXPECT_EQ (screen().getModeBox().getText(), "1) MCP");
    chooseMode (modeUserDefined);
    EXPECT_NE (strip (1).rec->getButtonText(), "CC7");
    EXPECT_FALSE (screen().undoLastChange());
}

TEST_F (Commands, SaveFileAddsTheExtensionAndAsksAboutTheFinalName)
{
    // Used only for its unique path, at which a folder is created instead of a file.
    const juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE (folder.createDirectory());

    juce::File answer;
    juce::Array<juce::File> asked;
    bool replace = false;
    screen().setFileAsker ([&answer] (const juce::String&, bool, const juce::File&) { return answer; });
    screen().setReplaceAsker (
        [&] (const juce::File& file)
        {
            asked.add (file);
            return replace;
        });

    // Typed without an extension: saved with ours, so Load File lists it.
    answer = folder.getChildFile ("live set");
    click (screen().getSaveButton());
    const auto saved = folder.getChildFile ("live set.ordo");
    EXPECT_TRUE (saved.existsAsFile());
    // Nothing may be written under the name as typed, without the extension.
    EXPECT_FALSE (answer.exists());
    EXPECT_TRUE (asked.isEmpty());

    // The same name again: the question is about "live set.ordo", and a no
    // keeps the file.
    ASSERT_TRUE (saved.replaceWithText ("keep me"));
    click (screen().getSaveButton());
    // Comparing the whole array also proves that the first save, to a name not yet in use, asked
    // nothing.
    EXPECT_EQ (asked, juce::Array<juce::File> { saved });
    EXPECT_EQ (saved.loadFileAsString(), "keep me");

    replace = true;
    click (screen().getSaveButton());
    // The marker text is gone and a mapping in the mode the editor started in has taken its place.
    EXPECT_TRUE (saved.loadFileAsString().contains ("<map mode=\"mackie\""));

    // A name with an extension of its own is kept as typed.
    answer = folder.getChildFile ("set.xml");
    click (screen().getSaveButton());
    EXPECT_TRUE (answer.existsAsFile());
    EXPECT_TRUE (alerts.isEmpty());

    // Takes the saved files along; TemporaryFile can't remove a folder that still has something in
    // it.
    folder.deleteRecursively();
}

//==============================================================================
TEST (DeviceDialog, ListsTheUnitPortsAndPreselectsTheChosenOne)
{
    ordo::testing::FakeMidiPortSystem ports;
    const ordo::ScopedMidiPortSystem scope (ports);

    // Two of the five names remain: "USB MIDI" is no unit, "MIRA EX" fails on its capitals, and
    // the second "Mira Pro" is a duplicate.
    for (const auto* name : { "Mira Pro", "USB MIDI", "varo midi 2", "MIRA EX", "Mira Pro" })
        ports.addPort (name);

    selectedDeviceName = "varo midi 2";
    DeviceSelectComponent dialog;

    EXPECT_EQ (dialog.getName(), "DeviceSelectComponent");
    EXPECT_EQ (dialog.getDeviceBox().getNumItems(), 2);
    EXPECT_EQ (dialog.getDeviceBox().getItemText (0), "Mira Pro");
    EXPECT_EQ (dialog.getDeviceBox().getText(), "varo midi 2");
    EXPECT_EQ (dialog.chosenDeviceName, "varo midi 2");

    EXPECT_EQ (dialog.getDeviceBox().getBounds(), juce::Rectangle<int> (8, 76, 284, 24));
    EXPECT_EQ (dialog.getConnectButton().getBounds(), juce::Rectangle<int> (90, 160, 100, 30));
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (190, 160, 100, 30));

    dialog.setSize (400, 300);
    // The button keeps 10 pixels to the right and bottom edges: 400 - 100 - 10 = 290 and 300 - 30
    // - 10 = 260.
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (290, 260, 100, 30));

    // A port that went away: the first listed is shown; Connect takes it.
    selectedDeviceName = "Gone";
    DeviceSelectComponent second;
    EXPECT_EQ (second.getDeviceBox().getText(), "Mira Pro");
    second.buttonClicked (&second.getConnectButton());
    EXPECT_EQ (selectedDeviceName, "Mira Pro");

    // The variable outlives this test, and there is no fixture here to reset it. Other tests
    // expect it to be empty as long as no unit is found.
    selectedDeviceName = {};
}

TEST_F (Commands, ConnectingToAMiraExSwitchesToTheCompactLayout)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "the device dialog is a window: this test needs an X display (run it under Xvfb)";

    ports.addPort ("Mira Pro");
    ports.addPort ("Mira Ex");
    // With both units present the screen starts in the full layout, so the compact one below is
    // the result of the dialog.
    ASSERT_FALSE (screen().isCompactLayout());

    // Picks the second entry, counted from 0, which is the Mira Ex.
    EXPECT_EQ (connectThroughDialog (1), "Select your device");
    EXPECT_EQ (selectedDeviceName, "Mira Ex");
    EXPECT_EQ (model().getDeviceName(), "Mira Ex");
    EXPECT_TRUE (screen().isCompactLayout());
    EXPECT_EQ (model().getDeviceId(), 89);
}

// Connect has two roles: with an empty list it searches the ports again, and with a unit listed it
// connects to it. That is why a unit plugged in late takes two clicks.
TEST_F (Commands, TheConnectDialogWithoutAUnitSaysWhatToCheckAndLooksAgain)
{
    ports.addPort ("Midi Through");
    DeviceSelectComponent dialog;

    EXPECT_EQ (dialog.getDeviceBox().getNumItems(), 0);
    EXPECT_TRUE (dialog.getHint().isVisible());
    EXPECT_TRUE (dialog.getHint().getText().startsWith ("No unit was found.")) << dialog.getHint().getText();

    // Still nothing: Connect looks again and keeps saying so.
    dialog.buttonClicked (&dialog.getConnectButton());
    EXPECT_TRUE (dialog.getHint().isVisible());
    EXPECT_EQ (selectedDeviceName, "");

    // Plugged in meanwhile: the next Connect finds it, and the one after
    // connects to it.
    ports.addPort ("Mira Pro MIDI 1");
    dialog.buttonClicked (&dialog.getConnectButton());
    EXPECT_FALSE (dialog.getHint().isVisible());
    EXPECT_EQ (dialog.getDeviceBox().getText(), "Mira Pro MIDI 1");

    dialog.buttonClicked (&dialog.getConnectButton());
    EXPECT_EQ (selectedDeviceName, "Mira Pro MIDI 1");
}

TEST_F (Commands, TheNumberCaptionFollowsTheModeTheRunStartsIn)
{
    const std::pair<int, const char*> rows[] = { { modeMackie, "Message" },
                                                 { modeLogic, "Function" },
                                                 { modeProTools, "Function" },
                                                 { modeUserDefined, "Message" } };

    for (const auto& [mode, caption] : rows)
    {
        SCOPED_TRACE (mode);
        // The old screen has to go before the mode is set. The next call of screen() then builds
        // one that starts in this mode; with the old screen alive, the test would check a mode
        // switch instead.
        screenComponent = nullptr;
        model().setCurrentMode ((eControlMode) mode);
        EXPECT_EQ (screen().getMessageLabel().getText(), caption);
    }
}

TEST_F (Commands, TheFileChoosersStartAtTheFileInUse)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
    const auto first = folder.getFile().getChildFile ("first.ordo");
    const auto second = folder.getFile().getChildFile ("second.ordo");
    ASSERT_TRUE (writeMappingFile (createMapping (modeUserDefined), first).wasOk());

    juce::Array<juce::File> startedAt;
    juce::File answer;
    screen().setFileAsker (
        [&] (const juce::String&, bool, const juce::File& startAt)
        {
            // Records where each chooser would have opened; getLast() below is the start of the
            // most recent click.
            startedAt.add (startAt);
            return answer;
        });

    // Before any file: the chooser's own start.
    answer = first;
    click (screen().getLoadButton());
    EXPECT_EQ (startedAt.getLast(), juce::File());

    // Save suggests the file loaded; a cancelled chooser changes nothing.
    answer = juce::File();
    click (screen().getSaveButton());
    // The load made first.ordo the file in use, and Save starts from it.
    EXPECT_EQ (startedAt.getLast(), first);

    answer = second;
    click (screen().getSaveButton());
    click (screen().getLoadButton());
    // The save moved the file in use on to second.ordo, so the load that follows starts there.
    EXPECT_EQ (startedAt.getLast(), second);
    EXPECT_EQ (screen().getCurrentFile(), second);
}

/*
 * Presses are handed straight to the screen's keyPressed, and the tests then compare the device
 * model, the message tables, the boxes and the selected control with what the same action by mouse
 * or box gives. The fixture starts each test on factory mappings in the Mackie mode, so a test
 * that expects an edit first chooses the user-defined mode and selects a control. Most helpers
 * work on the fixture's screen, which is created at its first use. The focus test instead opens a
 * real main window, because keyboard focus exists only on a display.
 */
#include "EditorFixture.h"

#include "app/MainWindow.h"
#include "model/MappingFile.h"

/*  Working the editor screen from the keyboard: the arrows move the
    selection, + - [ ] T edit through the boxes, Ctrl keys run the commands,
    and the screen keeps the focus so that the keys reach it.
*/
namespace
{
class Keys : public EditorFixture
{
protected:
    // The result tells whether the screen took the key or handed it on. A false result does not
    // mean that nothing happened: R restores the factory mapping and is still handed on.
    bool press (const juce::KeyPress& key) { return screen().keyPressed (key); }
    // The character serves as key code and as text, with no modifier set, so 'T' and 't' reach the
    // screen as different presses.
    bool press (juce::juce_wchar character) { return press (juce::KeyPress ((int) character, 0, character)); }

    // commandModifier is Ctrl everywhere but on macOS, where it is the Command key. The text
    // character stays 0, so a command has to be recognised by its key code and modifiers.
    static juce::KeyPress ctrl (int keyCode, bool shift = false)
    {
        return juce::KeyPress (keyCode,
                               shift ? juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier
                                     : juce::ModifierKeys::commandModifier,
                               0);
    }

    /** The visible control of this id. */
    MappableButton& control (int id)
    {
        // The casts give the two sections one common type, which the braced list needs. Only
        // direct children are searched, so a button nested deeper would not be found.
        for (auto* area :
             { (juce::Component*) &screen().getMixerSection(), (juce::Component*) &screen().getControlSection() })
            for (auto* child : area->getChildren())
                if (auto* button = dynamic_cast<MappableButton*> (child);
                    button != nullptr && button->getTargetId() == id)
                    return *button;

        // The function must return a reference, which rules out a fatal assertion. The failure is
        // recorded and the test goes on with a button that does exist.
        ADD_FAILURE() << "no control " << id;
        return *strip (1).rec;
    }

    // 0 can stand for no selection because control ids start at 1.
    int selectedId()
    {
        auto* selected = screen().findSelectedControl();
        return selected != nullptr ? selected->getTargetId() : 0;
    }

    /** Everything an edit of control id may change. */
    juce::String editState (int id)
    {
        // The boxes show the selected control, so control id must be selected before the call. The
        // user-defined mode must be current too, or the map and the table record would belong to
        // different modes.
        auto& content = screen();
        // Ids count from 1 and records from 0: control 3 is record 2.
        const auto& record = userMessageTable[(size_t) id - 1];
        return findControl (model().getCurrentMap(), id).toXmlString() + "|" + juce::String (record.typeCode) + " " +
               juce::String (record.status) + " " + juce::String (record.number) + "|" +
               juce::String (content.getTypeBox().getSelectedItemIndex()) + " " +
               juce::String (content.getChannelBox().getSelectedItemIndex()) + " " +
               juce::String (content.getNumberBox().getSelectedItemIndex()) + " " + content.getNumberBox().getText() +
               "|" + control (id).getDisplayText();
    }
};
} // namespace

TEST_F (Keys, ArrowsSelectTheNearestControlThatWay)
{
    using juce::KeyPress;

    struct Row
    {
        // In the compact layout the controls beside the strips are out of reach: right from 8
        // stays at 8, where the full layout goes on to 44.
        bool compact;
        int from; // 0: nothing selected
        int key;
        // Equal to from where nothing lies that way, as for 91 with the up key.
        int expected;
    };

    // Controls: 1-8 REC, 25-32 SEL, 33-40 push switches, 41-90 keys,
    // 91-98 knobs, 99 jog wheel, 100-107 faders, 108 master fader.
    const Row rows[] = {
        { false, 1, KeyPress::rightKey, 2 },    { false, 2, KeyPress::leftKey, 1 },
        { false, 1, KeyPress::upKey, 33 },      { false, 33, KeyPress::upKey, 91 },
        { false, 91, KeyPress::upKey, 91 },     { false, 91, KeyPress::downKey, 33 },
        { false, 25, KeyPress::downKey, 100 },  { false, 100, KeyPress::upKey, 25 },
        { false, 1, KeyPress::leftKey, 1 },     { false, 8, KeyPress::rightKey, 44 },
        { false, 41, KeyPress::leftKey, 98 },   { false, 107, KeyPress::rightKey, 108 },
        { false, 108, KeyPress::leftKey, 107 }, { false, 99, KeyPress::leftKey, 89 },
        { false, 0, KeyPress::downKey, 1 },     { true, 8, KeyPress::rightKey, 8 },
        { true, 107, KeyPress::rightKey, 107 }, { true, 0, KeyPress::leftKey, 1 },
        { true, 1, KeyPress::leftKey, 1 },
    };

    for (const auto& row : rows)
    {
        screen().setCompactLayout (row.compact);
        // The rows share one screen. Without this, a row that starts with no selection would
        // inherit the control the row before it ended on, such as 89.
        screen().deselectAllControls();

        if (row.from != 0)
            click (control (row.from));

        // The key counts as taken even at an edge, where the selection does not move.
        EXPECT_TRUE (press (KeyPress (row.key)));
        EXPECT_EQ (selectedId(), row.expected)
            << "from " << row.from << ", key " << KeyPress (row.key).getTextDescription()
            << (row.compact ? ", compact" : "");
    }
}

TEST_F (Keys, AnArrowSelectsAsAClickDoes)
{
    chooseMode (modeUserDefined);
    auto& content = screen();
    click (*strip (2).rec);

    ASSERT_TRUE (press (juce::KeyPress (juce::KeyPress::upKey)));

    auto& push2 = *strip (2).push; // control 34
    EXPECT_TRUE (push2.getToggleState());
    EXPECT_FALSE (strip (2).rec->getToggleState());
    // The qualified call bypasses any override and reads the tooltip as TextButton itself holds
    // it.
    EXPECT_EQ (push2.juce::TextButton::getTooltip(), push2.getDisplayText());
    // Control 34 is record 33, and the item index equals the number because the list starts at 0.
    EXPECT_EQ (content.getNumberBox().getSelectedItemIndex(), userMessageTable[33].number);
    EXPECT_EQ (content.getChannelBox().getSelectedId(), 1);
    EXPECT_TRUE (content.getNumberBox().isEnabled());

    // Arrows with a modifier are not the screen's.
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (selectedId(), 34);
}

// Each edit is made twice from the factory state, once through the box and once by key, and both
// must leave the same mapping, record, boxes and caption.
TEST_F (Keys, EditKeysDoWhatTheBoxesDo)
{
    struct Row
    {
        int id;
        juce::juce_wchar key;
        const char* box; // the box the key moves, and by how much
        int step;
    };

    const Row rows[] = {
        { 3, '+', "number", 1 },    { 3, '-', "number", -1 },    { 3, ']', "channel", 1 },
        { 3, 'T', "type", 1 },      { 3, 't', "type", 1 },       { 92, 'T', "type", 1 },
        { 100, ']', "channel", 1 }, { 107, '[', "channel", -1 }, { 45, '+', "number", 1 },
    };

    chooseMode (modeUserDefined);
    auto& content = screen();

    for (const auto& row : rows)
    {
        const juce::String name (row.box);
        auto& box = name == "number" ? content.getNumberBox()
                                     : (name == "channel" ? content.getChannelBox() : content.getTypeBox());
        const auto label = "control " + juce::String (row.id) + ", key " + juce::String::charToString (row.key);

        // Through the box, as the user chooses an item.
        press ('r');
        click (control (row.id));
        const auto before = editState (row.id);
        // Item ids are one above the number: control 3 has number 2, shown as id 3, so a step of 1
        // chooses id 4, which is number 3.
        choose (box, box.getSelectedId() + row.step);
        const auto byBox = editState (row.id);
        // Without this check a box and a key that both did nothing would pass as equal.
        ASSERT_NE (byBox, before) << label;

        // Through the key, from the same start.
        press ('r');
        click (control (row.id));
        // Shows that R undid the box's edit, so that the key starts from the same place.
        ASSERT_EQ (editState (row.id), before) << label;
        EXPECT_TRUE (press (row.key)) << label;
        EXPECT_EQ (editState (row.id), byBox) << label;
    }

    // Other modes' tables stay as they are.
    EXPECT_EQ (mcpMessageTable, factoryMessageTable);
}

TEST_F (Keys, NumberAndChannelStopAtTheEndsTypeGoesRound)
{
    chooseMode (modeUserDefined);
    auto& content = screen();
    auto& rec1 = *strip (1).rec; // control 1: note 0, channel 1
    click (rec1);

    // Compares the whole edit state of control 1, so that control has to stay selected while this
    // is in use.
    const auto stays = [&] (juce::juce_wchar key)
    {
        const auto before = editState (1);
        press (key);
        EXPECT_EQ (editState (1), before) << juce::String::charToString (key);
    };

    stays ('-');
    stays ('[');

    // Id 128 is number 127, the last one.
    choose (content.getNumberBox(), 128);
    choose (content.getChannelBox(), 16);
    stays ('+');
    stays (']');
    EXPECT_EQ (userMessageTable[0].number, 127);
    // 0x90 is a note-on, and the low four bits hold the channel less one: channel 16 gives 0x9F.
    EXPECT_EQ (userMessageTable[0].status, 0x9F);

    // A button: note, cc, program, note.
    for (const auto* type : { "cc", "program", "note" })
    {
        press ('T');
        EXPECT_EQ (findControl (model().getCurrentMap(), 1)[MappingIds::type].toString(), type);
    }

    // A knob: cc, pitch, cc.
    click (*strip (1).knob);
    for (const auto* type : { "pitch", "cc" })
    {
        press ('T');
        EXPECT_EQ (findControl (model().getCurrentMap(), 91)[MappingIds::type].toString(), type);
    }
}

TEST_F (Keys, EditKeysChangeNothingInAPresetModeOrWithoutASelection)
{
    // Each table is reduced to "=" or "!", so a table that leaves the factory state shows up even
    // when the mappings' XML stays the same.
    const auto everything = []
    {
        juce::String mappings;
        for (int mode = 0; mode < numEditableModes; ++mode)
            mappings << model().getModeMap (mode).toXmlString();

        return mappings + (userMessageTable == factoryMessageTable ? "=" : "!") +
               (mcpMessageTable == factoryMessageTable ? "=" : "!");
    };

    // Taken once and compared after each mode, so changing the mode must leave the mappings alone
    // as well.
    const auto before = everything();

    for (const auto mode : { modeMackie, modeLogic, modeProTools })
    {
        chooseMode (mode);
        click (*strip (3).rec);
        const auto boxes = screen().getNumberBox().getSelectedItemIndex();

        for (const auto key : { '+', '-', '[', ']', 'T' })
            press (key);

        EXPECT_EQ (everything(), before) << modeKeyText (mode);
        EXPECT_EQ (screen().getNumberBox().getSelectedItemIndex(), boxes) << modeKeyText (mode);
    }

    // The user-defined mode with nothing selected.
    chooseMode (modeUserDefined);
    // A selection survives a mode change, so the REC button clicked in the loop would otherwise
    // still be selected and the keys would edit it.
    screen().deselectAllControls();
    for (const auto key : { '+', '-', '[', ']', 'T' })
        press (key);
    EXPECT_EQ (everything(), before);
}

TEST_F (Keys, CtrlKeysRunTheCommands)
{
    juce::StringArray asked;
    auto& content = screen();
    // The screen outlives the list captured here by reference, so the asker must not be called
    // after the test body ends.
    content.setFileAsker (
        [&asked] (const juce::String& title, bool forSaving, const juce::File&)
        {
            asked.add (title + (forSaving ? " (save)" : " (open)"));
            return juce::File();
        });

    // Without Ctrl these letters are nothing.
    for (const auto key : { 's', 'o', 'z', 'y' })
        press (key);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (asked.isEmpty());
    EXPECT_TRUE (alerts.isEmpty());

    EXPECT_TRUE (press (ctrl ('s')));
    EXPECT_TRUE (press (ctrl ('o')));
    // An upper-case key code without Shift has to run the same command.
    EXPECT_TRUE (press (ctrl ('S')));
    EXPECT_EQ (asked, juce::StringArray ({ "Save Mapping (save)", "Load Mapping (open)", "Save Mapping (save)" }));

    EXPECT_TRUE (press (ctrl (juce::KeyPress::returnKey)));
    // The fixture chooses no port, so the send command shows itself by this alert.
    EXPECT_EQ (alerts, juce::StringArray { "Send Mapping: No device selected" });

    // 1 to 4 choose the mode as the mode box does.
    for (const auto& [key, mode] : { std::pair { '2', modeLogic }, std::pair { '3', modeProTools },
                                     std::pair { '1', modeMackie }, std::pair { '4', modeUserDefined } })
    {
        // The screen starts in the Mackie mode, so '2' comes first and '1' later: that way each
        // press has a mode to change.
        EXPECT_TRUE (press (key));
        EXPECT_EQ (model().getCurrentMode(), mode);
        EXPECT_EQ (content.getModeBox().getSelectedItemIndex(), (int) mode);
    }

    // Undo and redo of an edit made by key.
    chooseMode (modeUserDefined);
    click (*strip (3).rec);
    const auto number = [] { return (int) userMessageTable[2].number; };
    const auto before = number();
    press ('+');
    ASSERT_EQ (number(), before + 1);

    EXPECT_TRUE (press (ctrl ('z')));
    EXPECT_EQ (number(), before);
    EXPECT_EQ (screen().getNumberBox().getSelectedItemIndex(), before);
    EXPECT_TRUE (press (ctrl ('Z', true)));
    EXPECT_EQ (number(), before + 1);
    // Undone once more so that Ctrl+Y has a step to redo.
    EXPECT_TRUE (press (ctrl ('z')));
    EXPECT_TRUE (press (ctrl ('y')));
    EXPECT_EQ (number(), before + 1);

    // Escape goes on to the window, which quits.
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (Keys, CtrlOLoadsAsTheButtonDoes)
{
    const juce::TemporaryFile file (".ordo");
    auto map = createMapping (modeUserDefined);
    // The null undo manager means that this change is not recorded as an undoable step. The
    // mapping is a separate one, and reaches the screen only through the file.
    findControl (map, 1).setProperty (MappingIds::type, "cc", nullptr);
    ASSERT_TRUE (writeMappingFile (map, file.getFile()).wasOk());
    screen().setFileAsker ([&file] (const juce::String&, bool, const juce::File&) { return file.getFile(); });

    press (ctrl ('o'));

    EXPECT_EQ (screen().getModeBox().getText(), "4) User Defined (MCP)");
    // Control 1 keeps its factory number 0, so only the type in its caption changes.
    EXPECT_EQ (strip (1).rec->getButtonText(), "CC0");
}

TEST_F (Keys, TheScreenKeepsTheKeyboardFocus)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "focus needs a window: this test needs an X display (run it under Xvfb)";

    MainWindow window ("Ordo");
    auto* content = dynamic_cast<ContentComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);

    // At once, and again when the window is activated.
    EXPECT_TRUE (content->hasKeyboardFocus (false));
    // Stands in for the window system activating the window.
    window.getPeer()->handleFocusGain();
    EXPECT_TRUE (content->hasKeyboardFocus (false));

    // A click asks the clicked widget for the focus first (as
    // grabKeyboardFocus does); every one of the screen's leaves it with the
    // screen.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            // JUCE expects a component to be showing when it is asked to grab the focus.
            if (! child->isShowing())
                continue;

            child->grabKeyboardFocus();
            EXPECT_TRUE (content->hasKeyboardFocus (false))
                << child->getName() << " " << typeid (*child).name() << " took the focus";
            // Gives the focus back, so that one widget that takes it does not make the checks of
            // the following ones fail too.
            content->grabKeyboardFocus();
            visit (*child);
        }
    };
    visit (*content);
}

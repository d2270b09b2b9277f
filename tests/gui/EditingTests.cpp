#include "EditorFixture.h"

#include "model/MappingFile.h"

#include <tuple>
#include <vector>

/*  Selecting a control and editing its message through the three editors. */
using Editing = EditorFixture;

TEST_F (Editing, SelectionIsExclusiveAndStays)
{
    auto& rec1 = *strip (1).rec;
    auto& key5 = key (5);

    EXPECT_EQ (screen().findSelectedControl(), nullptr);

    click (rec1);
    EXPECT_EQ (screen().findSelectedControl(), &rec1);
    EXPECT_EQ (rec1.getTooltip(), " C(-1)");

    click (key5);
    EXPECT_FALSE (rec1.getToggleState());
    EXPECT_TRUE (key5.getToggleState());
    EXPECT_EQ (screen().findSelectedControl(), &key5);

    click (key5);
    EXPECT_TRUE (key5.getToggleState());

    // The selection survives a mode change.
    chooseMode (modeLogic);
    EXPECT_EQ (screen().findSelectedControl(), &key5);
}

TEST_F (Editing, TheCompactLayoutNeverEditsWhatItHides)
{
    chooseMode (modeUserDefined);
    auto& content = screen();
    auto& key5 = key (5); // control 45, in the transport area
    click (key5);
    ASSERT_EQ (content.getNumberBox().getNumItems(), 128);

    content.setCompactLayout (true);

    EXPECT_EQ (content.findSelectedControl(), nullptr);
    EXPECT_FALSE (key5.getToggleState());
    for (auto* box : { &content.getTypeBox(), &content.getChannelBox(), &content.getNumberBox() })
    {
        EXPECT_EQ (box->getNumItems(), 0);
        EXPECT_FALSE (box->isEnabled());
    }

    // Nothing the boxes could still send reaches the hidden control.
    const auto before = userMessageTable;
    const auto document = model().getCurrentMap().toXmlString();
    choose (content.getNumberBox(), 61);
    choose (content.getChannelBox(), 3);
    EXPECT_EQ (userMessageTable, before);
    EXPECT_EQ (model().getCurrentMap().toXmlString(), document);

    // A control of the channel strips stays selected through both switches.
    content.setCompactLayout (false);
    click (*strip (2).mute);
    content.setCompactLayout (true);
    EXPECT_EQ (content.findSelectedControl(), strip (2).mute.get());
    EXPECT_EQ (content.getNumberBox().getNumItems(), 128);
}

TEST_F (Editing, TheCaptionFollowsTheModeAtOnce)
{
    auto& content = screen();
    ASSERT_EQ (content.findSelectedControl(), nullptr);

    const std::pair<int, const char*> modes[] = {
        { modeLogic, "Function" },
        { modeProTools, "Function" },
        { modeUserDefined, "Message" },
        { modeMackie, "Message" },
    };

    for (const auto& [mode, caption] : modes)
    {
        chooseMode (mode);
        EXPECT_EQ (content.getMessageLabel().getText(), caption) << mode;
    }
}

TEST_F (Editing, EditorsShowTheSelectedControlInEachMode)
{
    auto& content = screen();
    auto& fader3 = *strip (3).fader;
    click (fader3);

    // Mackie: channel 3, pitch bend, number 0; nothing editable.
    EXPECT_EQ (content.getChannelBox().getSelectedId(), 3);
    EXPECT_EQ (content.getTypeBox().getText(), "2) Pitch");
    EXPECT_EQ (content.getNumberBox().getNumItems(), 128);
    EXPECT_EQ (content.getNumberBox().getSelectedItemIndex(), 0);
    EXPECT_FALSE (content.getChannelBox().isEnabled());
    EXPECT_FALSE (content.getTypeBox().isEnabled());
    EXPECT_FALSE (content.getNumberBox().isEnabled());
    EXPECT_EQ (content.getMessageLabel().getText(), "Message");

    // HUI: the fader's functions, no channel or type shown.
    chooseMode (modeProTools);
    EXPECT_EQ (content.getChannelBox().getSelectedItemIndex(), -1);
    EXPECT_EQ (content.getTypeBox().getSelectedItemIndex(), -1);
    EXPECT_EQ (content.getNumberBox().getNumItems(), 16);
    EXPECT_EQ (content.getNumberBox().getItemText (0), "Vol.1");
    EXPECT_EQ (content.getMessageLabel().getText(), "Function");
    EXPECT_EQ (fader3.getButtonText(), "Vol.3");

    chooseMode (modeLogic);
    EXPECT_EQ (content.getMessageLabel().getText(), "Function");

    // User-defined: every editor can be used.
    chooseMode (modeUserDefined);
    EXPECT_TRUE (content.getChannelBox().isEnabled());
    EXPECT_TRUE (content.getTypeBox().isEnabled());
    EXPECT_TRUE (content.getNumberBox().isEnabled());
    EXPECT_EQ (content.getMessageLabel().getText(), "Message");

    // A button's number list names the note and the button's function.
    click (key (2));
    EXPECT_EQ (content.getTypeBox().getNumItems(), 3);
    EXPECT_EQ (content.getNumberBox().getText(), "50)  D(3)  Flip");
}

TEST_F (Editing, TypeChannelAndNumberChangeTheUserMapping)
{
    chooseMode (modeUserDefined);
    auto& content = screen();
    auto& rec3 = *strip (3).rec; // control 3
    click (rec3);

    const auto control = [] { return findControl (model().getCurrentMap(), 3); };

    choose (content.getTypeBox(), 2); // 2) CC
    EXPECT_EQ (userMessageTable[2].typeCode, 11);
    EXPECT_EQ (userMessageTable[2].status, 0xB0);
    EXPECT_EQ (control()[MappingIds::type].toString(), "cc");
    EXPECT_EQ (rec3.getButtonText(), "CC2");
    EXPECT_EQ (content.getNumberBox().getItemText (7), "7) Volume*(GM)  REC.8");

    choose (content.getChannelBox(), 16);
    EXPECT_EQ (userMessageTable[2].status, 0xBF);
    EXPECT_EQ (static_cast<int> (control()[MappingIds::chan]), 16);

    choose (content.getNumberBox(), 61); // item 61 stands for 60
    EXPECT_EQ (userMessageTable[2].number, 60);
    EXPECT_EQ (static_cast<int> (control()[MappingIds::value]), 60);
    EXPECT_EQ (rec3.getButtonText(), "CC60");

    choose (content.getTypeBox(), 3); // 3) Program
    EXPECT_EQ (userMessageTable[2].typeCode, 12);
    EXPECT_EQ (userMessageTable[2].status, 0xCF);
    EXPECT_EQ (control()[MappingIds::type].toString(), "program");
    EXPECT_EQ (rec3.getButtonText(), "PC60");

    // A knob offers CC and Pitch.
    click (*strip (1).knob);
    choose (content.getTypeBox(), 2); // 2) Pitch
    EXPECT_EQ (userMessageTable[90].typeCode, 14);
    EXPECT_EQ (strip (1).knobLabel->getText(), "PB.1");

    // Other modes' tables stay as they are.
    EXPECT_EQ (mcpMessageTable, factoryMessageTable);
}

TEST_F (Editing, EditorsDoNothingWithoutASelection)
{
    chooseMode (modeUserDefined);
    const auto before = userMessageTable;
    choose (screen().getChannelBox(), 5);
    EXPECT_EQ (userMessageTable, before);
}

TEST_F (Editing, RestoresTheFactoryMappingWithR)
{
    chooseMode (modeUserDefined);
    auto& content = screen();
    click (*strip (2).solo); // control 10
    choose (content.getTypeBox(), 2);
    choose (content.getNumberBox(), 100);
    ASSERT_EQ (strip (2).solo->getButtonText(), "CC99");

    for (const auto& key : { juce::KeyPress ('r'), juce::KeyPress ('R', juce::ModifierKeys::shiftModifier, 'R') })
    {
        choose (content.getNumberBox(), 100);
        EXPECT_FALSE (content.keyPressed (key)); // handed on, so Escape still reaches the window
        EXPECT_EQ (userMessageTable, factoryMessageTable);
        EXPECT_EQ (strip (2).solo->getButtonText(), " A(-1)");
        EXPECT_EQ (content.getTypeBox().getText(), "1) Note");
        EXPECT_EQ (content.getNumberBox().getSelectedItemIndex(), 9);
        EXPECT_EQ (findControl (model().getCurrentMap(), 10)[MappingIds::type].toString(), "note");
    }
}

namespace
{
/** What the unit gets of each record of a table: type, channel and number. */
std::vector<std::tuple<int, int, int>> messagesOf (const MessageTable& table)
{
    std::vector<std::tuple<int, int, int>> messages;
    for (const auto& record : table)
        messages.emplace_back (record.typeCode, (record.status & 0x0F) + 1, record.number);
    return messages;
}
} // namespace

TEST_F (Editing, UndoAndRedoTakeBackEditsResetsAndLoadsInAnyMode)
{
    chooseMode (modeUserDefined);
    auto& content = screen();
    auto& solo2 = *strip (2).solo; // control 10
    click (solo2);
    const auto factory = userMessageTable;

    choose (content.getTypeBox(), 2);     // 2) CC
    choose (content.getNumberBox(), 100); // 99
    ASSERT_EQ (solo2.getButtonText(), "CC99");

    // Undone from another mode, the change shows in its own.
    chooseMode (modeLogic);
    EXPECT_TRUE (content.undoLastChange());
    EXPECT_EQ (content.getModeBox().getSelectedItemIndex(), (int) modeUserDefined);
    EXPECT_EQ (model().getCurrentMode(), modeUserDefined);
    EXPECT_EQ (userMessageTable[9].typeCode, 11);
    EXPECT_EQ (userMessageTable[9].number, factory[9].number);
    EXPECT_EQ (content.getNumberBox().getSelectedItemIndex(), factory[9].number);

    EXPECT_TRUE (content.undoLastChange());
    EXPECT_EQ (messagesOf (userMessageTable), messagesOf (factory));
    EXPECT_EQ (solo2.getButtonText(), " A(-1)");
    EXPECT_EQ (content.getTypeBox().getText(), "1) Note");
    EXPECT_FALSE (content.undoLastChange());

    EXPECT_TRUE (content.redoLastChange());
    EXPECT_TRUE (content.redoLastChange());
    EXPECT_FALSE (content.redoLastChange());
    EXPECT_EQ (solo2.getButtonText(), "CC99");
    EXPECT_EQ (content.getNumberBox().getSelectedItemIndex(), 99);

    // R is one step, and so is a loaded file.
    const juce::TemporaryFile saved (".ordo");
    ASSERT_TRUE (model().saveMapping (saved.getFile()).wasOk());
    content.keyPressed (juce::KeyPress ('r'));
    ASSERT_EQ (messagesOf (userMessageTable), messagesOf (factory));
    EXPECT_TRUE (content.undoLastChange());
    EXPECT_EQ (solo2.getButtonText(), "CC99");
    EXPECT_EQ (userMessageTable[9].number, 99);

    content.keyPressed (juce::KeyPress ('r'));
    chooseMode (modeMackie);
    content.setFileAsker ([&] (const juce::String&, bool, const juce::File&) { return saved.getFile(); });
    content.buttonClicked (&content.getLoadButton());
    ASSERT_EQ (model().getCurrentMode(), modeUserDefined);
    ASSERT_EQ (solo2.getButtonText(), "CC99");

    EXPECT_TRUE (content.undoLastChange()); // the load
    EXPECT_EQ (content.getModeBox().getSelectedItemIndex(), (int) modeMackie);
    EXPECT_EQ (model().getCurrentMode(), modeMackie);
    EXPECT_EQ (messagesOf (userMessageTable), messagesOf (factory));

    // An action that changes nothing is no step: the R in the preset mode
    // left nothing to take back, the one before it is next.
    content.keyPressed (juce::KeyPress ('r'));
    EXPECT_TRUE (content.undoLastChange()); // the second R
    EXPECT_EQ (model().getCurrentMode(), modeUserDefined);
    EXPECT_EQ (userMessageTable[9].number, 99);
}

TEST_F (Editing, ALoadedFileIsOneStepEvenWhenItEqualsTheMappingItReplaces)
{
    // A file of a preset mode always equals the editor's own mapping of that
    // mode; a user-defined one may equal the mapping shown. Either load
    // changes no mapping, only (or not even) the mode shown.
    for (const auto fileMode : { modeLogic, modeUserDefined })
    {
        SCOPED_TRACE (modeKeyText (fileMode).toStdString());
        screenComponent = nullptr;
        for (int mode = 0; mode < numEditableModes; ++mode)
        {
            auto map = model().getModeMap (mode);
            applyFactoryMessages (map);
        }

        auto& content = screen();
        const auto stateNow = [&]
        {
            return model().getModes().toXmlString() + "|" + juce::String (content.getModeBox().getSelectedItemIndex()) +
                   "|" + strip (2).solo->getButtonText();
        };

        chooseMode (modeUserDefined);
        const auto factory = stateNow();
        const auto factoryTable = messagesOf (userMessageTable);
        click (*strip (2).solo);
        choose (content.getNumberBox(), 100);
        const auto edited = stateNow();
        const auto editedTable = messagesOf (userMessageTable);
        ASSERT_NE (edited, factory);

        const juce::TemporaryFile file (".ordo");
        const auto load = [&]
        {
            ASSERT_TRUE (writeMappingFile (model().getModeMap (fileMode), file.getFile()).wasOk());
            content.openMappingFile (file.getFile());
            ASSERT_TRUE (alerts.isEmpty()) << alerts[0];
            ASSERT_EQ (content.getModeBox().getSelectedItemIndex(), (int) fileMode);
        };

        load();
        const auto loaded = stateNow();

        // The load is taken back, and only the load: the mode and the edit
        // are as they were before it.
        EXPECT_TRUE (content.undoLastChange());
        EXPECT_EQ (stateNow(), edited);
        EXPECT_EQ (messagesOf (userMessageTable), editedTable);
        EXPECT_TRUE (content.redoLastChange());
        EXPECT_EQ (stateNow(), loaded);

        EXPECT_TRUE (content.undoLastChange());
        EXPECT_TRUE (content.undoLastChange());
        EXPECT_EQ (stateNow(), factory);
        EXPECT_EQ (messagesOf (userMessageTable), factoryTable);
        EXPECT_FALSE (content.undoLastChange());

        // A new load ends what there was to redo, even one that changes no
        // mapping.
        ASSERT_TRUE (content.getEditHistory().canRedo());
        load();
        EXPECT_FALSE (content.redoLastChange());
        EXPECT_TRUE (content.undoLastChange());
        EXPECT_EQ (stateNow(), factory);
        EXPECT_FALSE (content.undoLastChange());
    }
}

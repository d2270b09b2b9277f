/*
 * Tests the mapping document, a tree of 108 controls, together with the message tables that are
 * kept beside it and the file it is saved to. A mapping is created for a mode, its controls are
 * found by id or grouped by kind, edits go through setters that also write the user table, and a
 * reset puts the factory messages back. Several tests turn the tree into text and back, since a
 * loaded mapping holds its ids and numbers as strings. The tables are shared by the whole process,
 * so a test that overwrites them relies on the fixture to restore them.
 */
#include "model/MappingDocument.h"
#include "model/MappingFile.h"

#include "support/NoRoomForFiles.h"

#include "support/ControlKinds.h"

#include <gtest/gtest.h>

namespace
{
struct EditableMode
{
    int mode;
    const char* key;
    const char* name;
};

// The order matters: the fixture builds the mappings in this sequence, with the user mapping last.
constexpr EditableMode editableModes[] = {
    { 0, "mackie", "MCP" },
    { 1, "logic", "Logic" },
    { 2, "pro-tools", "HUI" },
    { 3, "user-defined", "User Defined (MCP)" },
};

// Joins the names in the order they are stored, so a moved attribute changes the string as much as
// a missing one.
juce::String attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));

    return names.joinIntoString (" ");
}

/** The document as a mapping file gives it back: every property is text. */
juce::ValueTree readBack (const juce::ValueTree& map)
{
    // XML carries no types, so an id that was the integer 5 comes back as the string "5".
    return juce::ValueTree::fromXml (map.toXmlString());
}

// Works on the caller's own nodes: the local tree is only another handle on them.
void reverseControls (juce::ValueTree& map)
{
    auto controls = map.getChildWithName (MappingIds::controls);
    const auto count = controls.getNumChildren();

    // Each pass takes the last child and puts it at place i: 1 2 3 becomes 3 1 2, then 3 2 1. The
    // final pass moves nothing.
    for (int i = 0; i < count; ++i)
        controls.moveChild (count - 1, i, nullptr);
}

// Every row holds the same program change, which no factory table does, so a table that was
// rewritten can be told from one left alone.
MessageTable scribbledTable()
{
    MessageTable table;
    table.fill ({ TypeCode::programChange, 0xC3, 99 });
    return table;
}

void expectIdRange (const juce::Array<juce::ValueTree>& group, int first, int last)
{
    // The assertion leaves only this helper, not the calling test, but it keeps the loop from
    // running over a group of the wrong size. Ids 91 to 98 make 8 controls.
    ASSERT_EQ (group.size(), last - first + 1);

    for (int i = 0; i < group.size(); ++i)
        EXPECT_EQ (idOfControl (group[i]), first + i);
}
} // namespace

//==============================================================================
/*  Building a mapping rewrites the process-wide Mackie and user tables. Every
    test starts and ends in the state the editor leaves at start-up, after
    building the mappings of modes 0 to 3 in that order.
*/
class MappingDocument : public ::testing::Test
{
protected:
    static void buildStartUpMappings()
    {
        // The returned mapping is dropped; what counts is the effect on the shared tables.
        for (const auto& editable : editableModes)
            createMapping (editable.mode);
    }

    void SetUp() override { buildStartUpMappings(); }
    // This runs even when an assertion has ended the test early, so scribbled tables do not leak
    // into the next one.
    void TearDown() override { buildStartUpMappings(); }
};

TEST_F (MappingDocument, EveryModeBuildsTheFullSchema)
{
    for (const auto& editable : editableModes)
    {
        SCOPED_TRACE (editable.key);
        const auto map = createMapping (editable.mode);

        EXPECT_EQ (map.getType().toString(), "map");
        EXPECT_EQ (map.getNumProperties(), 2);
        EXPECT_EQ (map[MappingIds::mode].toString(), editable.key);
        EXPECT_EQ (map[MappingIds::name].toString(), editable.name);
        EXPECT_EQ ((int) getMappingMode (map), editable.mode);
        // The controls node is the map's only child, so getChild (0) below must be it.
        ASSERT_EQ (map.getNumChildren(), 1);

        const auto controls = map.getChild (0);
        EXPECT_EQ (controls.getType().toString(), "controls");
        EXPECT_EQ (controls.getNumProperties(), 0);
        ASSERT_EQ (controls.getNumChildren(), 108);

        for (int i = 0; i < controls.getNumChildren(); ++i)
        {
            const auto control = controls.getChild (i);
            // Ids count from 1 and places from 0, so control 108 is the last child at place 107.
            const auto id = i + 1;
            SCOPED_TRACE (id);

            EXPECT_EQ (control.getType().toString(), "control");
            EXPECT_EQ (control.getNumProperties(), 5);
            // A freshly built id is a real integer; only one read back from text is a string.
            EXPECT_TRUE (control[MappingIds::id].isInt());
            EXPECT_EQ (idOfControl (control), id);
            EXPECT_EQ (control[MappingIds::kind].toString(), ordo::testing::expectedKindOf (id));
            EXPECT_TRUE (juce::StringArray ({ "note", "cc", "pitch" }).contains (control[MappingIds::type].toString()));

            // The document counts channels from 1 to 16, while a MIDI status byte holds them as 0
            // to 15.
            const auto channel = static_cast<int> (control[MappingIds::chan]);
            const auto number = static_cast<int> (control[MappingIds::value]);
            EXPECT_TRUE (channel >= 1 && channel <= 16) << channel;
            EXPECT_TRUE (number >= 0 && number <= 127) << number;
        }
    }
}

TEST_F (MappingDocument, ControlsReceiveTheFactoryMessagesOfTheirMode)
{
    // The expected message of one control. The channel is the status byte's low nibble plus one,
    // so 0xB0 gives channel 1.
    struct Case
    {
        int mode;
        int id;
        const char* type;
        int chan;
        int value;
    };

    const Case cases[] = {
        { 0, 1, "note", 1, 0 },
        { 0, 41, "note", 1, 0 }, // status 0xB0: only the channel nibble counts
        { 0, 42, "note", 1, 50 },
        { 0, 91, "cc", 1, 16 },
        { 0, 99, "cc", 1, 60 },
        { 0, 104, "pitch", 5, 0 },
        { 0, 108, "pitch", 9, 0 },
        { 1, 41, "note", 1, 0 },
        { 1, 49, "note", 1, 71 },
        { 1, 80, "note", 1, 88 },
        { 2, 1, "note", 1, 19 },
        { 2, 54, "note", 1, 72 },
        { 2, 55, "cc", 1, 73 }, // an empty HUI row reads as cc on
                                // channel 1
        { 2, 89, "cc", 1, 112 },
        { 2, 90, "cc", 1, 111 },
        { 2, 91, "cc", 1, 9 },
        { 2, 99, "cc", 1, 17 },
        { 2, 100, "cc", 1, 0 },
        { 2, 108, "cc", 1, 8 },
        { 3, 42, "note", 1, 50 },
        { 3, 91, "cc", 1, 16 },
        { 3, 108, "pitch", 9, 0 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (testCase.mode) + ", control " + juce::String (testCase.id));
        // The mapping is a temporary that is gone after this line. The control keeps its own node
        // alive by reference count, so its properties can still be read.
        const auto control = findControl (createMapping (testCase.mode), testCase.id);

        ASSERT_TRUE (control.isValid());
        EXPECT_EQ (control[MappingIds::type].toString(), testCase.type);
        EXPECT_EQ (static_cast<int> (control[MappingIds::chan]), testCase.chan);
        EXPECT_EQ (static_cast<int> (control[MappingIds::value]), testCase.value);
    }
}

TEST_F (MappingDocument, XmlListsPropertiesInTheirFixedOrder)
{
    for (const auto& editable : editableModes)
    {
        SCOPED_TRACE (editable.key);
        const auto xml = createMapping (editable.mode).createXml();
        ASSERT_TRUE (xml != nullptr);

        // The order is part of the file format checked here: the properties must be set in this
        // sequence when the tree is built, as the XML follows it.
        EXPECT_EQ (attributeNames (*xml), "mode name");

        const auto* controls = xml->getChildByName ("controls");
        ASSERT_TRUE (controls != nullptr);
        EXPECT_EQ (attributeNames (*controls), "");
        ASSERT_EQ (controls->getNumChildElements(), 108);

        for (const auto* control : controls->getChildIterator())
            EXPECT_EQ (attributeNames (*control), "id kind type chan value");
    }

    // Checks the same order in the finished text, with values: control 42 of the Logic mapping is
    // note 50 on channel 1.
    const auto text = createMapping (modeLogic).toXmlString();
    EXPECT_TRUE (text.contains ("<map mode=\"logic\" name=\"Logic\">")) << text;
    EXPECT_TRUE (text.contains ("<control id=\"42\" kind=\"button\" type=\"note\" chan=\"1\" value=\"50\"/>")) << text;
}

TEST_F (MappingDocument, ResetRewritesTheSameControlsInPlace)
{
    auto map = createMapping (modeUserDefined);
    // A handle on the node, not a copy. The edits below go through a second handle because this
    // one is const, and they are visible through both.
    const auto control = findControl (map, 5);

    // Written in reverse order: later writes must not move a property.
    auto edited = control;
    // All three values differ from the factory's note 4 on channel 1, so the reset has to write
    // each of them back.
    edited.setProperty (MappingIds::value, 60, nullptr);
    edited.setProperty (MappingIds::chan, 16, nullptr);
    edited.setProperty (MappingIds::type, "cc", nullptr);

    applyFactoryMessages (map);

    // The editor's widgets stay bound to this very node across a reset.
    EXPECT_TRUE (findControl (map, 5) == control);
    EXPECT_EQ (control[MappingIds::type].toString(), "note");
    EXPECT_EQ (static_cast<int> (control[MappingIds::chan]), 1);
    EXPECT_EQ (static_cast<int> (control[MappingIds::value]), 4);

    // Setting a property that exists keeps its place, so the order survives both the edits and the
    // reset. Removing and adding one would move it to the end.
    const auto xml = control.createXml();
    ASSERT_TRUE (xml != nullptr);
    EXPECT_EQ (attributeNames (*xml), "id kind type chan value");
}

TEST_F (MappingDocument, InitialiseEmptiesExistingControls)
{
    // A map with the wrong mode, a foreign child and a lone control with an id out of place: all
    // of this has to give way.
    juce::ValueTree map (MappingIds::map);
    map.setProperty (MappingIds::mode, "logic", nullptr);
    map.setProperty (MappingIds::name, "Logic", nullptr);
    // This handle is taken before the call and used for the checks after it, so they also show
    // that the node is emptied and refilled rather than replaced.
    auto controls = map.getOrCreateChildWithName (MappingIds::controls, nullptr);
    controls.appendChild (juce::ValueTree ("junk"), nullptr);
    controls.appendChild (juce::ValueTree (MappingIds::control).setProperty (MappingIds::id, 7, nullptr), nullptr);

    initialiseControls (map);

    // The old mode does not survive: initialising sets the Mackie key and name whatever stood
    // there.
    EXPECT_EQ (map[MappingIds::mode].toString(), "mackie");
    EXPECT_EQ (map[MappingIds::name].toString(), "MCP");
    ASSERT_EQ (map.getNumChildren(), 1);
    ASSERT_EQ (controls.getNumChildren(), 108);

    for (int i = 0; i < controls.getNumChildren(); ++i)
    {
        const auto control = controls.getChild (i);
        SCOPED_TRACE (i);
        EXPECT_EQ (idOfControl (control), i + 1);
        // Every control starts as note 0 on channel 1. These are blanks, not factory messages:
        // control 5 would otherwise have number 4.
        EXPECT_EQ (control[MappingIds::type].toString(), "note");
        EXPECT_EQ (static_cast<int> (control[MappingIds::chan]), 1);
        EXPECT_EQ (static_cast<int> (control[MappingIds::value]), 0);
    }
}

TEST_F (MappingDocument, GroupsByKindInIdOrder)
{
    const auto fresh = createMapping (modeMackie);

    // With the children in reverse order, only a sort by id can give the ranges expected below.
    auto reversed = createMapping (modeMackie);
    reverseControls (reversed);

    // Read back from text, the ids "10" and "9" must still sort as numbers.
    auto reversedText = readBack (fresh);
    reverseControls (reversedText);

    // The three trees hold the same controls, so one set of ranges must fit them all.
    for (const auto& [label, map] : { std::pair { "fresh", fresh }, std::pair { "reordered", reversed },
                                      std::pair { "reordered, read back", reversedText } })
    {
        SCOPED_TRACE (label);
        // Declared inside the loop, so each tree fills empty arrays and nothing is carried over
        // from the one before.
        juce::Array<juce::ValueTree> buttons, knobs, jogWheels, faders, masterFaders;
        groupControlsByKind (map, buttons, knobs, jogWheels, faders, masterFaders);

        // The five ranges add up to 90 + 8 + 1 + 8 + 1 = 108, so no control is lost or listed
        // twice.
        expectIdRange (buttons, 1, 90);
        expectIdRange (knobs, 91, 98);
        expectIdRange (jogWheels, 99, 99);
        expectIdRange (faders, 100, 107);
        expectIdRange (masterFaders, 108, 108);

        // The groups share the document's nodes rather than copying them.
        ASSERT_FALSE (faders.isEmpty());
        EXPECT_TRUE (faders.getFirst() == findControl (map, 100));
    }
}

TEST_F (MappingDocument, UnknownKindGroupsWithButtons)
{
    auto map = createMapping (modeMackie);
    // findControl returns a temporary handle, yet the change stays, because it is made on the
    // shared node.
    findControl (map, 100).setProperty (MappingIds::kind, "slider", nullptr);

    juce::Array<juce::ValueTree> buttons, knobs, jogWheels, faders, masterFaders;
    groupControlsByKind (map, buttons, knobs, jogWheels, faders, masterFaders);

    // Control 100 joins the 90 buttons and comes last, as its id is the highest among them. The
    // faders then begin at 101.
    ASSERT_EQ (buttons.size(), 91);
    EXPECT_EQ (idOfControl (buttons.getLast()), 100);
    expectIdRange (faders, 101, 107);
}

TEST_F (MappingDocument, FindControlMissesAndTextIds)
{
    const auto map = createMapping (modeMackie);

    // The id just below the range, the one just above it and a negative one all give an invalid
    // tree.
    for (const auto id : { 0, 109, -1 })
        EXPECT_FALSE (findControl (map, id).isValid()) << id;

    // findControl takes an id and getControlAt a place, which is one less. Mixing them up would
    // reach the neighbouring control.
    EXPECT_TRUE (findControl (map, 1) == getControlAt (map, 0));
    EXPECT_TRUE (findControl (map, 108) == getControlAt (map, 107));
    EXPECT_FALSE (getControlAt (map, 108).isValid());
    EXPECT_FALSE (getControlAt (map, -1).isValid());
    // An invalid tree has the id 0, which no control uses, so 0 can stand for no control.
    EXPECT_EQ (idOfControl (getControlAt (map, 108)), 0);
    // A map without a controls node gives an invalid tree too.
    EXPECT_FALSE (findControl (juce::ValueTree (MappingIds::map), 1).isValid());

    const auto loaded = readBack (map);
    const auto control = findControl (loaded, 5);
    ASSERT_TRUE (control.isValid());
    // The lookup must turn the text into a number: the id is stored as "5" here, and the search is
    // for the integer 5.
    EXPECT_TRUE (control[MappingIds::id].isString());
    EXPECT_EQ (idOfControl (control), 5);
    EXPECT_TRUE (control == getControlAt (loaded, 4));
    EXPECT_FALSE (findControl (loaded, 109).isValid());
}

TEST (MappingDocumentMode, ModeIsAnExactKeyText)
{
    // The key must match in full and in case. A capital letter, a leading blank or an empty key
    // all fall back to 0, the Mackie mode, which is also what a map with no mode at all gives
    // below.
    const std::pair<const char*, int> cases[] = {
        { "mackie", 0 },  { "logic", 1 }, { "pro-tools", 2 }, { "user-defined", 3 },
        { "bitwig", 10 }, { "Logic", 0 }, { " logic", 0 },    { "", 0 },
    };

    for (const auto& [key, mode] : cases)
    {
        juce::ValueTree map (MappingIds::map);
        map.setProperty (MappingIds::mode, key, nullptr);
        EXPECT_EQ ((int) getMappingMode (map), mode) << '"' << key << '"';
    }

    EXPECT_EQ ((int) getMappingMode (juce::ValueTree (MappingIds::map)), 0);
}

TEST_F (MappingDocument, ResetRefreshesTheMackieTableAndTheUserTableOnlyForTheUserMapping)
{
    for (const auto& editable : editableModes)
    {
        SCOPED_TRACE (editable.key);
        // Created before the tables are scribbled on, because creating a mapping writes tables as
        // well. What changes afterwards is the work of the reset alone.
        auto map = createMapping (editable.mode);

        userMessageTable = scribbledTable();
        mcpMessageTable = scribbledTable();
        applyFactoryMessages (map);

        // The two tables follow different rules: the Mackie one is refreshed for every mode that
        // speaks that protocol, the user one for the user mapping only. Where a rule does not
        // apply, the scribbled rows must still be there.
        EXPECT_TRUE (mcpMessageTable == (isMackieProtocol (editable.mode) ? factoryMessageTable : scribbledTable()));
        EXPECT_TRUE (userMessageTable == (editable.mode == modeUserDefined ? factoryMessageTable : scribbledTable()));
    }

    // Now the tables are scribbled on first, so creating the HUI mapping is what is tested: it
    // must leave both alone.
    userMessageTable = scribbledTable();
    mcpMessageTable = scribbledTable();
    const auto hui = createMapping (modeProTools);

    EXPECT_TRUE (userMessageTable == scribbledTable());
    EXPECT_TRUE (mcpMessageTable == scribbledTable());
    EXPECT_EQ (hui[MappingIds::mode].toString(), "pro-tools");
    EXPECT_EQ (hui[MappingIds::name].toString(), "HUI");
}

TEST_F (MappingDocument, MackieMappingsStartFromTheFactoryNotFromTheSharedTables)
{
    for (const auto mode : { modeMackie, modeUserDefined })
    {
        SCOPED_TRACE (mode);
        // If creation read a shared table, control 42 would come out as program 99 on channel 4,
        // from the scribbled status 0xC3.
        userMessageTable = scribbledTable();
        mcpMessageTable = scribbledTable();

        const auto map = createMapping (mode);
        const auto button = findControl (map, 42);

        EXPECT_EQ (button[MappingIds::type].toString(), "note");
        EXPECT_EQ (static_cast<int> (button[MappingIds::chan]), 1);
        EXPECT_EQ (static_cast<int> (button[MappingIds::value]), 50);
    }
}

TEST_F (MappingDocument, ResettingAnotherModeKeepsTheUserEdits)
{
    // All three mappings exist before the edit, so only the resets below could undo it.
    const auto user = createMapping (modeUserDefined);
    auto logic = createMapping (modeLogic);
    auto mackie = createMapping (modeMackie);

    // An edit as the editor makes it: the document and the user table together.
    auto control = findControl (user, 5);
    control.setProperty (MappingIds::type, "cc", nullptr);
    control.setProperty (MappingIds::chan, 16, nullptr);
    control.setProperty (MappingIds::value, 60, nullptr);
    // Row 4 belongs to control 5, as rows count from 0. Status 0xBF is a control change on channel
    // 16, the low nibble being one less than the channel.
    userMessageTable[4] = { TypeCode::controlChange, 0xBF, 60 };

    // A copy, taken before the resets, to compare the live table with.
    const auto editedTable = userMessageTable;
    applyFactoryMessages (logic);
    applyFactoryMessages (mackie);

    // The table is what the unit gets for the user mapping: it keeps the edit
    // as the document does.
    EXPECT_TRUE (userMessageTable == editedTable);
    EXPECT_TRUE (mcpMessageTable == factoryMessageTable);
    EXPECT_EQ (control[MappingIds::type].toString(), "cc");
    EXPECT_EQ (static_cast<int> (control[MappingIds::chan]), 16);
    EXPECT_EQ (static_cast<int> (control[MappingIds::value]), 60);
}

TEST_F (MappingDocument, EditsWriteTheUserMappingAndItsTableTogetherOrNothing)
{
    // Tells which setter a row calls; the row's argument is then a type code, a channel or a
    // number.
    enum Edit
    {
        type,
        channel,
        number
    };

    // One edit from the factory state and what must stand afterwards, in the table and in the
    // document. For a refused edit these are the old values.
    struct Row
    {
        const char* what;
        int id;
        Edit edit;
        int argument;
        bool taken;
        // Type code, status byte and number. Choosing type 11 for control 5 gives status 0xB0 and
        // keeps channel and number; channel 16 changes only the low nibble, so 0x90 becomes 0x9F.
        MessageRecord record; // the control's record afterwards
        const char* typeText;
        int chan;
        int value;
    };

    // Control 5 is note 4 on channel 1, control 100 pitch bend on channel 1.
    const Row rows[] = {
        { "button to cc", 5, type, 11, true, { 11, 0xB0, 4 }, "cc", 1, 4 },
        { "button to program", 5, type, 12, true, { 12, 0xC0, 4 }, "program", 1, 4 },
        { "button to pitch", 5, type, 14, false, { 9, 0x90, 4 }, "note", 1, 4 },
        { "fader to note", 100, type, 9, false, { 14, 0xE0, 0 }, "pitch", 1, 0 },
        { "fader to cc", 100, type, 11, true, { 11, 0xB0, 0 }, "cc", 1, 0 },
        { "channel 16", 5, channel, 16, true, { 9, 0x9F, 4 }, "note", 16, 4 },
        { "channel 0", 5, channel, 0, false, { 9, 0x90, 4 }, "note", 1, 4 },
        { "channel 17", 5, channel, 17, false, { 9, 0x90, 4 }, "note", 1, 4 },
        { "number 127", 5, number, 127, true, { 9, 0x90, 127 }, "note", 1, 127 },
        { "number 128", 5, number, 128, false, { 9, 0x90, 4 }, "note", 1, 4 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Puts the tables back, so no row sees the edit of the row before.
        buildStartUpMappings();
        const auto user = createMapping (modeUserDefined);
        const auto control = findControl (user, row.id);

        const auto taken = row.edit == type      ? setControlMessageType (control, row.argument)
                           : row.edit == channel ? setControlChannel (control, row.argument)
                                                 : setControlNumber (control, row.argument);
        // The result tells whether the edit was taken. The checks after it hold for both outcomes,
        // so a refusal that had already written one side would be found.
        EXPECT_EQ (taken, row.taken);
        EXPECT_EQ (userMessageTable[(size_t) row.id - 1], row.record);
        EXPECT_EQ (control[MappingIds::type].toString(), row.typeText);
        EXPECT_EQ (static_cast<int> (control[MappingIds::chan]), row.chan);
        EXPECT_EQ (static_cast<int> (control[MappingIds::value]), row.value);
    }

    // A preset mapping cannot be edited: its screen shows its mode's table.
    buildStartUpMappings();
    const auto mackie = createMapping (modeMackie);
    // The text covers all 108 controls, so one comparison shows that nothing in the document
    // moved.
    const auto before = mackie.toXmlString();

    EXPECT_FALSE (setControlNumber (findControl (mackie, 5), 60));
    EXPECT_FALSE (setControlChannel (findControl (mackie, 5), 2));
    EXPECT_FALSE (setControlMessageType (findControl (mackie, 5), 11));
    EXPECT_EQ (mackie.toXmlString(), before);
    EXPECT_TRUE (userMessageTable == factoryMessageTable);
    EXPECT_TRUE (mcpMessageTable == factoryMessageTable);
}

TEST_F (MappingDocument, ResetOfAReadBackMappingGoesByEachControlsId)
{
    auto loaded = readBack (createMapping (modeMackie));
    // After this, control 108 stands first. A reset that went by place would give it the message
    // of control 1.
    reverseControls (loaded);

    auto controls = loaded.getChildWithName (MappingIds::controls);
    // Each loop variable is a handle, so this writes into the mapping itself. 127 differs from
    // every factory number checked below.
    for (auto control : controls)
        control.setProperty (MappingIds::value, "127", nullptr);

    // Controls with no factory row: an id out of range and no id at all.
    auto stray = juce::ValueTree (MappingIds::control).setProperty (MappingIds::id, "200", nullptr);
    stray.setProperty (MappingIds::value, "127", nullptr);
    // The handle stays valid after the append and refers to the node in the tree, so the final
    // check sees what the reset did to it.
    controls.appendChild (stray, nullptr);
    controls.appendChild (juce::ValueTree (MappingIds::control).setProperty (MappingIds::value, "127", nullptr),
                          nullptr);

    applyFactoryMessages (loaded);

    EXPECT_EQ (static_cast<int> (findControl (loaded, 1)[MappingIds::value]), 0);
    EXPECT_EQ (static_cast<int> (findControl (loaded, 42)[MappingIds::value]), 50);
    EXPECT_EQ (findControl (loaded, 104)[MappingIds::type].toString(), "pitch");
    EXPECT_EQ (static_cast<int> (findControl (loaded, 104)[MappingIds::chan]), 5);
    EXPECT_EQ (static_cast<int> (findControl (loaded, 91)[MappingIds::value]), 16);
    // A control whose id has no factory row keeps its value, still as text.
    EXPECT_EQ (stray[MappingIds::value].toString(), "127");
}

// Adds a folder of its own to each test, so the entries in it can be counted exactly.
class MappingFile : public MappingDocument
{
protected:
    void SetUp() override
    {
        MappingDocument::SetUp();
        // This only finds a name that is not in use; the folder is created in the next step. If
        // that fails, the test body does not run.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ordo-mapping-file", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        MappingDocument::TearDown();
    }

    // Counts folders as well as files, directly inside the folder only. A temporary file left
    // behind by a write would raise the number.
    int numberOfEntries() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); }

    juce::File folder;
};

TEST_F (MappingFile, WritesDeclarationIndentAndAttributeOrder)
{
    const auto map = createMapping (modeUserDefined);
    const auto file = folder.getChildFile ("user.ordo");

    const auto result = writeMappingFile (map, file);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // The framework ends lines with CR LF.
    const juce::String start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                               "\r\n"
                               "<map mode=\"user-defined\" name=\"User Defined (MCP)\">\r\n"
                               "  <controls>\r\n"
                               "    <control id=\"1\" kind=\"button\" type=\"note\" chan=\"1\" value=\"0\"/>\r\n"
                               "    <control id=\"2\" kind=\"button\" type=\"note\" chan=\"1\" value=\"1\"/>\r\n";
    // Control 108 closes the list, so the two literals pin the layout at both ends of the file,
    // and reading it back covers what lies between.
    const juce::String end = "    <control id=\"108\" kind=\"master-fader\" type=\"pitch\" chan=\"9\" value=\"0\"/>\r\n"
                             "  </controls>\r\n"
                             "</map>\r\n";

    const auto text = file.loadFileAsString();
    EXPECT_EQ (text.substring (0, start.length()).toStdString(), start.toStdString());
    EXPECT_EQ (text.getLastCharacters (end.length()).toStdString(), end.toStdString());
    // Equivalence compares content, not nodes, and the text "5" counts as equal to the integer 5.
    // Comparing with == would fail, as the tree read back has nodes of its own.
    EXPECT_TRUE (juce::ValueTree::fromXml (text).isEquivalentTo (map));
    // Only the mapping file may remain after a successful write.
    EXPECT_EQ (numberOfEntries(), 1);
}

TEST_F (MappingFile, FailedWriteReportsAndLeavesFilesAlone)
{
    const auto map = createMapping (modeUserDefined);

    // A path below a regular file can never be written.
    const auto notAFolder = folder.getChildFile ("not-a-folder");
    // The file must really exist: with nothing at this path, the parent could be created as a
    // folder and the write might succeed.
    ASSERT_TRUE (notAFolder.replaceWithText ("plain text"));

    auto result = writeMappingFile (map, notAFolder.getChildFile ("map.ordo"));
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Failed to write mapping file");
    EXPECT_EQ (notAFolder.loadFileAsString(), "plain text");

    // An existing file keeps its content when the new text cannot be written.
    const auto existing = folder.getChildFile ("kept.ordo");
    const juce::String oldContent = "<map mode=\"logic\" name=\"Logic\"/>";
    ASSERT_TRUE (existing.replaceWithText (oldContent));

    {
        // The shortage lasts as long as this object. The inner block ends it before the results
        // are checked.
        const ordo::testing::NoRoomForFiles noRoom;
        // Without the shortage the write would go through and the test would prove nothing about a
        // failed one.
        ASSERT_TRUE (noRoom.isActive());
        result = writeMappingFile (map, existing);
    }

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Failed to write mapping file");
    EXPECT_EQ (existing.loadFileAsString(), oldContent);
    // The plain text file and the kept mapping. A third entry would be a leftover of the failed
    // write.
    EXPECT_EQ (numberOfEntries(), 2);
}

/*
 * Exercises saving the model's current mapping as an XML document and loading one back, from the
 * round trip to the exact wording of each refusal. A loaded file takes effect in two places, the
 * model's tree of mode documents and, for a user-defined mapping, the global user message table,
 * so the tests look at both. Most tests build a factory mapping, edit its tree, write it to a
 * temporary folder and load the result. Refusals are checked by comparing a snapshot of mode,
 * documents and table taken before the load with one taken after it. Further cases come from a
 * corpus of files on disk, whose folder names state why a file must be refused.
 */
#include "model/MappingFile.h"
#include "model/MiraProX.h"
#include "support/FileKinds.h"
#include "support/NoRoomForFiles.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// GoogleTest constructs a new fixture for each test, so model and folder are never shared between
// tests. The message tables are globals and would carry over, which is why the construction of the
// model matters here.
class MappingFiles : public testing::Test
{
protected:
    // A fresh model also brings the shared message tables back to their
    // start-up state.
    MiraProX::Impl model;
    // Serves for its unique path alone: SetUp creates a directory there, not a file.
    juce::TemporaryFile temporaryFolder;
    juce::File folder;

    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without its
    // folder. TearDown still runs.
    void SetUp() override
    {
        folder = temporaryFolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    // The tests leave their files behind, so the directory has to go with its contents. GoogleTest
    // calls this while the fixture's members are still alive.
    void TearDown() override { folder.deleteRecursively(); }

    // Writes the text as it stands, without any mapping code, so it can hold things that are no
    // mapping at all. The same name overwrites the earlier file, which lets loops reuse one path.
    juce::File fileWith (const juce::String& text, const juce::String& name = "mapping.ordo")
    {
        const auto file = folder.getChildFile (name);
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot stand
        // in a function that returns one.
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    /** A factory mapping file of the mode, changed by the edit. */
    juce::File editedFile (int mode, const std::function<void (juce::ValueTree&)>& edit)
    {
        // Building a mapping resets the shared tables; the file must not.
        const auto userTable = userMessageTable;
        // Both tables are copied by value here, before createMapping touches the globals.
        const auto mcpTable = mcpMessageTable;
        auto map = createMapping (mode);
        // Put back before anything else happens, so that a snapshot taken earlier stays
        // comparable. Without this, a user row that a test had set to 77 would be back at its
        // factory number, and a refused load would seem to have changed it.
        userMessageTable = userTable;
        mcpMessageTable = mcpTable;

        edit (map);
        // One fixed name for each call: the next call overwrites this file, so a caller must load
        // or read it before asking for another.
        const auto file = folder.getChildFile ("edited.ordo");
        EXPECT_TRUE (writeMappingFile (map, file).wasOk());
        return file;
    }

    /** What a failed load must leave as it was. */
    struct Snapshot
    {
        // The documents are kept as XML text because a copied ValueTree is only another handle to
        // the same data and would change along with the model. The table is a real copy. Comparing
        // trees with == asks whether both are the same node, so the last member tells that the
        // current map is the mode's own document and not an equal copy.
        explicit Snapshot (MiraProX::Impl& impl)
            : mode (impl.getCurrentMode())
            , modes (impl.getModes().toXmlString())
            , userTable (userMessageTable)
            , currentIsModeChild (impl.getCurrentMap() == impl.getModeMap (mode))
        {
        }

        // Compares member by member, so a member added below is compared as well, without further
        // work.
        bool operator== (const Snapshot&) const = default;

        // Must stay the first member: members are initialised in the order of declaration, and
        // currentIsModeChild is worked out from this one.
        int mode;
        juce::String modes;
        MessageTable userTable;
        bool currentIsModeChild;
    };
};

/** Equal as the unit sees them: type, channel and number. A loaded record's
    status carries its own type in the high nibble, which the factory rows
    41, 49, 50 and 51 do not; nothing reads that nibble.
*/
void expectSameMessages (const MessageTable& actual, const MessageTable& expected)
{
    // Runs over the rows of actual, so expected needs at least as many. Row i belongs to control i
    // + 1, which is the number the failure message gives.
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_EQ (actual[i].typeCode, expected[i].typeCode) << "row " << i + 1;
        // The low nibble is the channel less one: 0xBF gives 15, which is channel 16. Masking
        // drops the type nibble, which typeCode already covers.
        EXPECT_EQ (actual[i].status & 0x0F, expected[i].status & 0x0F) << "row " << i + 1;
        EXPECT_EQ (actual[i].number, expected[i].number) << "row " << i + 1;
    }
}

// The map is taken by value, yet the caller's tree changes, since a ValueTree is a handle to
// shared data. The value is not checked here, so tests can write channels, types or numbers that a
// load must refuse.
void setOn (juce::ValueTree map, int id, const juce::Identifier& property, const juce::var& value)
{
    findControl (map, id).setProperty (property, value, nullptr);
}
} // namespace

// Saves the factory user mapping, moves to another mode and loads the file, which has to restore
// mode, document and table by itself.
TEST_F (MappingFiles, SaveAndLoadRoundTrip)
{
    model.setCurrentMode (modeUserDefined);
    // A deep copy, independent of the model, so that it still shows the document from before the
    // save whatever the load does.
    const auto before = model.getCurrentMap().createCopy();
    const auto file = folder.getChildFile ("user.ordo");

    ASSERT_TRUE (model.saveMapping (file).wasOk());

    // The text is checked literally, including the order of the attributes, so a change of the
    // written format shows up here even if the reader would still accept it.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("<map mode=\"user-defined\" name=\"User Defined (MCP)\">"));
    EXPECT_TRUE (text.contains ("<control id=\"108\" kind=\"master-fader\" type=\"pitch\" chan=\"9\" value=\"0\"/>"));

    // Leaves the mode of the file, so that the mode check after the load cannot pass just because
    // nothing happened.
    model.setCurrentMode (modeMackie);
    ASSERT_TRUE (model.loadMapping (file).wasOk());

    EXPECT_EQ (model.getCurrentMode(), modeUserDefined);
    // isEquivalentTo compares type, properties and children, where == would ask for the same node.
    // The copy goes through XML first, so both sides have passed through the form a file can
    // carry.
    EXPECT_TRUE (model.getCurrentMap().isEquivalentTo (juce::ValueTree::fromXml (*before.createXml())));
    // User-defined is the fourth document, index 3. Finding the loaded map there shows that it
    // took the old one's place instead of being appended.
    EXPECT_EQ (model.getModes().indexOf (model.getCurrentMap()), 3);
    expectSameMessages (userMessageTable, factoryMessageTable);
}

TEST_F (MappingFiles, LoadingAUserMappingRewritesTheUserTable)
{
    // Three controls are edited, each with a different type, channel and number, so a mix-up
    // between rows or fields cannot go unseen.
    const auto file = editedFile (modeUserDefined,
                                  [] (juce::ValueTree& map)
                                  {
                                      setOn (map, 5, MappingIds::type, "cc");
                                      setOn (map, 5, MappingIds::chan, 16);
                                      setOn (map, 5, MappingIds::value, 60);
                                      // Files written before program changes had a name
                                      // of their own keep their meaning: empty is a note.
                                      setOn (map, 7, MappingIds::type, "");
                                      setOn (map, 7, MappingIds::chan, 3);
                                      setOn (map, 7, MappingIds::value, 99);
                                      setOn (map, 8, MappingIds::type, "program");
                                      setOn (map, 8, MappingIds::chan, 2);
                                      setOn (map, 8, MappingIds::value, 5);
                                  });

    ASSERT_TRUE (model.loadMapping (file).wasOk());

    // Control 5 is row 4. Type "cc" gives code 11 and the high nibble 0xB, channel 16 gives the
    // low nibble 15, so the status is 0xBF. In the same way the note on channel 3 becomes 0x92 and
    // the program change on channel 2 becomes 0xC1.
    EXPECT_EQ (userMessageTable[4], (MessageRecord { 11, 0xBF, 60 }));
    EXPECT_EQ (userMessageTable[6], (MessageRecord { 9, 0x92, 99 }));
    EXPECT_EQ (userMessageTable[7], (MessageRecord { 12, 0xC1, 5 }));
    // Control 6 lies between the edited ones and was not touched, so its row must still be the
    // factory one.
    EXPECT_EQ (userMessageTable[5], factoryMessageTable[5]);

    // The document says the same: the empty type is a note from now on.
    EXPECT_EQ (findControl (model.getCurrentMap(), 7)[MappingIds::type].toString(), "note");
    EXPECT_EQ (findControl (model.getCurrentMap(), 8)[MappingIds::type].toString(), "program");
}

// Makes the edit through the setters on the current map, not by writing properties into a file,
// and follows it through text, reset and load.
TEST_F (MappingFiles, AProgramChangeSurvivesSavingAndLoading)
{
    // The edit needs the user-defined mode, as the messages of a preset mode are fixed. The
    // setters report success as a bool, hence the ASSERTs.
    model.setCurrentMode (modeUserDefined);
    ASSERT_TRUE (setControlMessageType (findControl (model.getCurrentMap(), 9), TypeCode::programChange));
    ASSERT_TRUE (setControlNumber (findControl (model.getCurrentMap(), 9), 33));
    const auto file = folder.getChildFile ("program.ordo");
    ASSERT_TRUE (model.saveMapping (file).wasOk());

    EXPECT_TRUE (file.loadFileAsString().contains (
        "<control id=\"9\" kind=\"button\" type=\"program\" chan=\"1\" value=\"33\"/>"));

    // Forget the edit, then load it back.
    model.resetCurrentMapping();
    // Shows that the reset reached the table too. Only then does the last check prove that the
    // program change came from the file and not from the earlier edit.
    ASSERT_EQ (tableTypeCodeOf (modeUserDefined, 9), TypeCode::noteOn);
    ASSERT_TRUE (model.loadMapping (file).wasOk());

    // The channel was left at 1, so the low nibble is 0 and the status is 0xC0.
    EXPECT_EQ (userMessageTable[8], (MessageRecord { 12, 0xC0, 33 }));
}

// Table, document and saved file must agree on what a number with leading zeros means, with no
// later reader parsing the text again.
TEST_F (MappingFiles, NumbersAreReadOnceAndTheSameWayEverywhere)
{
    // The fixture holds id="05" chan="016" value="060" for a cc on control 5,
    // and its controls in reverse order.
    const auto fixture = juce::File (ORDO_TEST_DATA).getChildFile ("mappings/valid/leading-zeros.ordo");
    ASSERT_TRUE (fixture.existsAsFile());
    ASSERT_TRUE (model.loadMapping (fixture).wasOk());

    // "016" is channel 16 and "060" is the value 60, both decimal: the same record that the plain
    // numbers give.
    EXPECT_EQ (userMessageTable[4], (MessageRecord { 11, 0xBF, 60 }));

    const auto control = findControl (model.getCurrentMap(), 5);
    ASSERT_TRUE (control.isValid());
    // The tree holds integers after the load, not the text "05", so other code can compare and use
    // them directly.
    EXPECT_TRUE (control[MappingIds::id].isInt());
    EXPECT_TRUE (control[MappingIds::chan].isInt());
    EXPECT_TRUE (control[MappingIds::value].isInt());
    // Here == means the same node: although the file lists its controls backwards, control 5
    // stands at index 4 after the load.
    EXPECT_EQ (getControlAt (model.getCurrentMap(), 4), control); // in id order

    // Saved back, the numbers are written plainly.
    const auto saved = folder.getChildFile ("saved.ordo");
    ASSERT_TRUE (model.saveMapping (saved).wasOk());
    EXPECT_TRUE (
        saved.loadFileAsString().contains ("<control id=\"5\" kind=\"button\" type=\"cc\" chan=\"16\" value=\"60\"/>"));
}

// The file is an unchanged Logic mapping, so old and new document have the same content and only
// their identity can tell them apart.
TEST_F (MappingFiles, LoadingAnotherModeReplacesItsDocumentOnly)
{
    const auto file = editedFile (modeLogic, [] (juce::ValueTree&) {});
    // Keeps a handle to the old document, which stays alive through it after the model has let go,
    // so that it can be compared below.
    const auto oldLogic = model.getModeMap (modeLogic);

    ASSERT_TRUE (model.loadMapping (file).wasOk());

    EXPECT_EQ (model.getCurrentMode(), modeLogic);
    EXPECT_NE (model.getCurrentMap(), oldLogic);
    // The new document sits in the Logic slot, index 1, and the count of four below rules out that
    // the old one was left beside it.
    EXPECT_EQ (model.getModes().indexOf (model.getCurrentMap()), 1);
    EXPECT_EQ (model.getModes().getNumChildren(), 4);
    EXPECT_EQ (model.getModes()[MappingIds::current].toString(), "logic");
    EXPECT_EQ (static_cast<int> (findControl (model.getCurrentMap(), 42)[MappingIds::value]), 50);
    // The rows are compared whole, without masking the status, because a preset load must not
    // write to the user table at all.
    EXPECT_EQ (userMessageTable, factoryMessageTable);
}

TEST_F (MappingFiles, APresetFileMustHoldItsModesMessages)
{
    // The editor shows a preset mode's messages from its table and cannot
    // change them; a file that says otherwise would program something else
    // into the unit than the screen shows.
    struct Row
    {
        int mode;
        int id;
        // A reference to one of the MappingIds constants, not a copy; the constant has to outlive
        // the rows.
        const juce::Identifier& property;
        juce::var value;
        const char* message;
    };

    // Each row changes one field to something that would otherwise be acceptable: 95 is a valid
    // value, 2 a valid channel, and a fader such as control 100 may send cc. So nothing but the
    // comparison with the preset's table can refuse these files. The message gives the whole
    // triple as found and as required, even where two of the three parts agree.
    const Row rows[] = {
        { modeLogic, 61, MappingIds::value, 95,
          "Could not load mapping data: control 61 has type \"note\", channel 1, value 95, but in the mode "
          "\"logic\" (Logic) it always has type \"note\", channel 1, value 40; only \"user-defined\" mappings can "
          "be changed" },
        { modeMackie, 5, MappingIds::chan, 2,
          "Could not load mapping data: control 5 has type \"note\", channel 2, value 4, but in the mode "
          "\"mackie\" (MCP) it always has type \"note\", channel 1, value 4; only \"user-defined\" mappings can be "
          "changed" },
        { modeProTools, 91, MappingIds::value, 3,
          "Could not load mapping data: control 91 has type \"cc\", channel 1, value 3, but in the mode "
          "\"pro-tools\" (HUI) it always has type \"cc\", channel 1, value 9; only \"user-defined\" mappings can "
          "be changed" },
        { modeMackie, 100, MappingIds::type, "cc",
          "Could not load mapping data: control 100 has type \"cc\", channel 1, value 0, but in the mode "
          "\"mackie\" (MCP) it always has type \"pitch\", channel 1, value 0; only \"user-defined\" mappings can "
          "be changed" },
    };

    // Taken once for all rows, as no refused load may change anything. A change made by one row
    // would therefore also fail the rows after it.
    const Snapshot before (model);

    for (const auto& row : rows)
    {
        const auto file =
            editedFile (row.mode, [&] (juce::ValueTree& map) { setOn (map, row.id, row.property, row.value); });
        EXPECT_EQ (model.loadMapping (file).getErrorMessage(), row.message);
        EXPECT_TRUE (Snapshot (model) == before);
    }

    // Each mode's own factory file loads.
    for (int mode = 0; mode < numEditableModes; ++mode)
        EXPECT_TRUE (model.loadMapping (editedFile (mode, [] (juce::ValueTree&) {})).wasOk()) << mode;
}

// The mode attribute alone chooses the mode. A missing or unknown one falls back to Mackie, and
// neither the element's name nor the name attribute has a say.
TEST_F (MappingFiles, ARootOfAnotherNameOrWithoutModeIsAMackieMapping)
{
    const auto factoryText = editedFile (modeMackie, [] (juce::ValueTree&) {}).loadFileAsString();
    // Pins the text that the replacements below search for. If the written form changed, replace
    // would find nothing and each round would pass on the unchanged factory file.
    ASSERT_TRUE (factoryText.contains ("<map mode=\"mackie\" name=\"MCP\">"));

    // "Logic" with a capital is not the mode "logic", so it counts as unknown. The fourth root has
    // a user-defined name but no mode, and the last one a name that contradicts its mode; both are
    // Mackie mappings.
    const std::pair<const char*, const char*> roots[] = {
        { "<mapping mode=\"nonsense\">", "</mapping>" },
        { "<map>", "</map>" },
        { "<map mode=\"Logic\">", "</map>" },
        { "<map name=\"User Defined (MCP)\">", "</map>" },
        { "<map name=\"Logic\" mode=\"mackie\" author=\"me\">", "</map>" },
    };

    for (const auto& [opening, closing] : roots)
    {
        const auto text =
            factoryText.replace ("<map mode=\"mackie\" name=\"MCP\">", opening).replace ("</map>", closing);

        ASSERT_TRUE (model.loadMapping (fileWith (text)).wasOk()) << opening;
        EXPECT_EQ (model.getCurrentMode(), modeMackie) << opening;
        EXPECT_EQ (model.getModes().indexOf (model.getCurrentMap()), 0) << opening;

        // Saved back as what it now is: a "map", mode before name, both MCP.
        const auto saved = folder.getChildFile ("saved.ordo");
        // The text looked for stops before the closing bracket, because the last root carries an
        // author attribute after the name.
        ASSERT_TRUE (model.saveMapping (saved).wasOk());
        EXPECT_TRUE (saved.loadFileAsString().contains ("<map mode=\"mackie\" name=\"MCP\"")) << opening;
    }

    // Attributes of its own that a file carries are kept, after mode and name.
    EXPECT_EQ (model.getCurrentMap()["author"].toString(), "me");
}

// Each row spoils a factory mapping in one way and gives the full message expected. The rows run
// against two modes and must read the same in both, so for a preset these faults are reported
// ahead of any comparison with its fixed messages.
TEST_F (MappingFiles, RefusedFilesChangeNothing)
{
    struct Row
    {
        const char* what;
        // A std::function, since some of the edits capture the controls helper below and so cannot
        // be plain function pointers.
        std::function<void (juce::ValueTree&)> edit;
        const char* message;
    };

    const auto controls = [] (juce::ValueTree& map) { return map.getChildWithName (MappingIds::controls); };

    // Messages name a control by its id where the id is usable and by its position, counted from
    // 1, where it is not. Numbers must be plain decimal digits: "+5", " 5", "0x2" and "1e2" are
    // refused, not read as far as they go. Leading zeros are allowed, so "05" at index 5 is a
    // second control 5.
    const Row rows[] = {
        { "mode without tables", [] (juce::ValueTree& map) { map.setProperty (MappingIds::mode, "cubase", nullptr); },
          "Could not load mapping data: the file is for the mode \"cubase\" (Cubase), which the editor cannot send to "
          "the unit" },
        { "a control missing", [&] (juce::ValueTree& map) { controls (map).removeChild (40, nullptr); },
          "Could not load mapping data: the file holds 107 controls, but a mapping has all 108" },
        { "no controls", [&] (juce::ValueTree& map) { map.removeChild (controls (map), nullptr); },
          "Could not load mapping data: the file holds 0 controls, but a mapping has all 108" },
        { "another element",
          [&] (juce::ValueTree& map)
          {
              // Removing one entry and adding another at the same place keeps the count at 108, so
              // the load has to object to the entry itself. Index 3 is position 4 in the message.
              controls (map).removeChild (3, nullptr);
              controls (map).addChild (juce::ValueTree ("knob"), 3, nullptr);
          },
          "Could not load mapping data: the entry at position 4 is a \"knob\", not a control" },
        { "id not a number",
          [] (juce::ValueTree& map) { getControlAt (map, 11).setProperty (MappingIds::id, "twelve", nullptr); },
          "Could not load mapping data: the control at position 12 has the id \"twelve\" (ids are 1 to 108)" },
        { "id out of range",
          [] (juce::ValueTree& map) { getControlAt (map, 0).setProperty (MappingIds::id, 109, nullptr); },
          "Could not load mapping data: the control at position 1 has the id \"109\" (ids are 1 to 108)" },
        { "id twice", [] (juce::ValueTree& map) { getControlAt (map, 1).setProperty (MappingIds::id, 1, nullptr); },
          "Could not load mapping data: control 1 appears more than once" },
        { "wrong kind", [] (juce::ValueTree& map) { setOn (map, 91, MappingIds::kind, "button"); },
          "Could not load mapping data: control 91 has the kind \"button\", but it is a knob" },
        { "unknown type", [] (juce::ValueTree& map) { setOn (map, 5, MappingIds::type, "sysex"); },
          "Could not load mapping data: control 5 has the type \"sysex\" (types are note, cc, program, pitch or "
          "empty)" },
        { "pitch on a button", [] (juce::ValueTree& map) { setOn (map, 5, MappingIds::type, "pitch"); },
          "Could not load mapping data: control 5 is a button, which sends note, cc or program, not \"pitch\"" },
        { "note on a fader", [] (juce::ValueTree& map) { setOn (map, 100, MappingIds::type, "note"); },
          "Could not load mapping data: control 100 is a fader, which sends cc or pitch, not \"note\"" },
        { "program on the jog wheel", [] (juce::ValueTree& map) { setOn (map, 99, MappingIds::type, "program"); },
          "Could not load mapping data: control 99 is a jog-wheel, which sends cc or pitch, not \"program\"" },
        { "empty type on a knob", [] (juce::ValueTree& map) { setOn (map, 91, MappingIds::type, ""); },
          "Could not load mapping data: control 91 is a knob, which sends cc or pitch, not an empty type (a note)" },
        { "id with a sign",
          [] (juce::ValueTree& map) { getControlAt (map, 4).setProperty (MappingIds::id, "+5", nullptr); },
          "Could not load mapping data: the control at position 5 has the id \"+5\" (ids are 1 to 108)" },
        { "id with a blank",
          [] (juce::ValueTree& map) { getControlAt (map, 4).setProperty (MappingIds::id, " 5", nullptr); },
          "Could not load mapping data: the control at position 5 has the id \" 5\" (ids are 1 to 108)" },
        { "id twice, once with a leading zero",
          [] (juce::ValueTree& map) { getControlAt (map, 5).setProperty (MappingIds::id, "05", nullptr); },
          "Could not load mapping data: control 5 appears more than once" },
        { "channel in hex", [] (juce::ValueTree& map) { setOn (map, 5, MappingIds::chan, "0x2"); },
          "Could not load mapping data: control 5 has the channel \"0x2\" (channels are 1 to 16)" },
        { "huge value", [] (juce::ValueTree& map) { setOn (map, 5, MappingIds::value, "99999999999999999999"); },
          "Could not load mapping data: control 5 has the value \"99999999999999999999\" (values are 0 to 127)" },
        { "channel 0", [] (juce::ValueTree& map) { setOn (map, 5, MappingIds::chan, 0); },
          "Could not load mapping data: control 5 has the channel \"0\" (channels are 1 to 16)" },
        { "channel 17", [] (juce::ValueTree& map) { setOn (map, 5, MappingIds::chan, 17); },
          "Could not load mapping data: control 5 has the channel \"17\" (channels are 1 to 16)" },
        { "channel missing",
          [] (juce::ValueTree& map) { findControl (map, 5).removeProperty (MappingIds::chan, nullptr); },
          "Could not load mapping data: control 5 has the channel \"\" (channels are 1 to 16)" },
        { "value 128", [] (juce::ValueTree& map) { setOn (map, 100, MappingIds::value, 128); },
          "Could not load mapping data: control 100 has the value \"128\" (values are 0 to 127)" },
        { "value negative", [] (juce::ValueTree& map) { setOn (map, 100, MappingIds::value, -1); },
          "Could not load mapping data: control 100 has the value \"-1\" (values are 0 to 127)" },
        { "value not a number", [] (juce::ValueTree& map) { setOn (map, 100, MappingIds::value, "1e2"); },
          "Could not load mapping data: control 100 has the value \"1e2\" (values are 0 to 127)" },
    };

    // Start from an edited user-defined mapping, so that a change to the
    // user table or the documents would show.
    model.setCurrentMode (modeUserDefined);
    // Document and table row are set to the same 77, control 2 being row 1, so the starting state
    // is consistent but differs from the factory one. A load that reset either before refusing
    // would be noticed.
    setOn (model.getCurrentMap(), 2, MappingIds::value, 77);
    userMessageTable[1].number = 77;
    // Leaves a mode current that none of the files below is for, so a load that switched modes
    // before it failed would show in the snapshot.
    model.setCurrentMode (modeProTools);

    const Snapshot before (model);

    for (const auto& row : rows)
    {
        // The user-defined file aims at the very document and table edited above; the Mackie file
        // takes the path of a preset.
        for (int mode : { modeMackie, modeUserDefined })
        {
            const auto file = editedFile (mode, row.edit);
            const auto result = model.loadMapping (file);

            EXPECT_EQ (result.getErrorMessage(), row.message) << row.what;
            EXPECT_TRUE (Snapshot (model) == before) << row.what;
        }
    }

    const std::pair<const char*, const char*> notMappings[] = {
        { "", "Could not load mapping data: the file is empty" },
        { "not xml",
          "Could not load mapping data: the file is not XML (line 1, column 1: text before the first element)" },
        { "<map mode=\"mackie\">\n<controls>", "Could not load mapping data: the file is not XML (line 2, column 11: "
                                               "the document ends before \"controls\" is closed)" },
    };

    for (const auto& [text, message] : notMappings)
    {
        EXPECT_EQ (model.loadMapping (fileWith (text)).getErrorMessage(), message) << text;
        EXPECT_TRUE (Snapshot (model) == before) << text;
    }

    // The name was never written in this folder. A missing file has a message of its own, apart
    // from that for an empty one.
    EXPECT_EQ (model.loadMapping (folder.getChildFile ("missing.ordo")).getErrorMessage(),
               "Could not load mapping data: the file does not exist");
    EXPECT_TRUE (Snapshot (model) == before);
}

TEST_F (MappingFiles, CorpusOfValidAndInvalidFiles)
{
    // valid/: each loads, and saved and loaded again stays the same document.
    // invalid/<reason>/: each is refused for that reason and changes nothing.
    const auto corpus = juce::File (ORDO_TEST_DATA).getChildFile ("mappings");
    // The key is the name of a folder under invalid/, the value a part of the message that its
    // files must produce. A new folder needs an entry here, or the count at the end of the test
    // fails.
    const std::map<juce::String, juce::String> reasons = {
        { "type-the-control-cannot-send", ", which sends " },
        { "preset-message-changed", "only \"user-defined\" mappings can be changed" },
        { "number-not-plain-decimal", " has the " },
        { "not-xml", ": the file is not XML (" },
        { "document-type", ": the file has a document type declaration (line " },
        { "entity", ": the file uses the entity \"&" },
        { "too-deep", ": the elements are nested deeper than 16 levels (line " },
        { "empty", ": the file is empty" },
        { "not-utf-8", ": the file is not UTF-8 (line " },
        { "not-utf-16", ": the file is not UTF-16 (line " },
        { "control-outside-controls", " outside the controls list, in \"" },
    };

    const auto valid = corpus.getChildFile ("valid").findChildFiles (juce::File::findFiles, false, "*.ordo");
    // Without this, a wrong path or an empty folder would let the loop below pass without having
    // loaded anything.
    ASSERT_FALSE (valid.isEmpty());

    for (const auto& file : valid)
    {
        SCOPED_TRACE (file.getFileName());
        ASSERT_TRUE (model.loadMapping (file).wasOk());
        // Kept as text, because the second load puts a new document in the place of this one.
        const auto loaded = model.getCurrentMap().toXmlString();
        const auto table = userMessageTable;

        const auto saved = folder.getChildFile ("saved.ordo");
        ASSERT_TRUE (model.saveMapping (saved).wasOk());
        ASSERT_TRUE (model.loadMapping (saved).wasOk());
        EXPECT_EQ (model.getCurrentMap().toXmlString(), loaded);
        EXPECT_EQ (userMessageTable, table);
    }

    int numInvalid = 0;

    for (const auto& [reason, fragment] : reasons)
    {
        for (const auto& file :
             corpus.getChildFile ("invalid/" + reason).findChildFiles (juce::File::findFiles, false, "*.ordo"))
        {
            SCOPED_TRACE (reason + "/" + file.getFileName());
            // Taken anew for each file, since the state to preserve is whatever the valid files
            // left behind.
            const Snapshot before (model);
            const auto message = model.loadMapping (file).getErrorMessage();

            // The fragments are short and some, such as " has the ", are quite general, so the
            // common prefix is checked as well.
            EXPECT_TRUE (message.startsWith ("Could not load mapping data: ")) << message;
            EXPECT_TRUE (message.contains (fragment)) << message;
            EXPECT_TRUE (Snapshot (model) == before);
            ++numInvalid;
        }
    }

    // Compares the files visited with those on disk: the ones directly in invalid/ plus the ones
    // in its subfolders. If a folder with two files had no entry in the map, the sum would be two
    // higher than numInvalid. A file placed directly in invalid/ is counted here but never loaded
    // above, so it fails the test too.
    EXPECT_EQ (
        numInvalid, corpus.getChildFile ("invalid").getNumberOfChildFiles (juce::File::findFiles, "*.ordo") +
                        [&]
                        {
                            int n = 0;
                            for (const auto& folderOfReason :
                                 corpus.getChildFile ("invalid").findChildFiles (juce::File::findDirectories, false))
                                n += folderOfReason.getNumberOfChildFiles (juce::File::findFiles, "*.ordo");
                            return n;
                        }())
        << "every folder of invalid/ is a reason this test knows";
}

TEST_F (MappingFiles, TextThatIsNotStrictlyEncodedIsRefusedWithWhereAndWhy)
{
    // Each once ran the reader past the end of its text, or read as a
    // mapping other than the one its bytes show: "C0 B5" read as a digit.
    const auto corpus = juce::File (ORDO_TEST_DATA).getChildFile ("mappings/invalid");
    // What lax decoding would make of the bytes: C0 B5 yields 0x35, the digit 5, and C0 80 yields
    // zero, both of which fit in one byte. ED A0 80 yields D800, a surrogate, and F4 90 80 80
    // yields 110000, one past the last character. E2 announces three bytes, so E2 82 lacks one.
    // The message shows the offending bytes in hex, or the code unit for UTF-16.
    const std::pair<const char*, const char*> cases[] = {
        { "not-utf-8/double-byte-order-mark.ordo",
          "the file is not UTF-8 (line 1, column 1: a second byte order mark)" },
        { "not-utf-8/overlong-nul.ordo", "the file is not UTF-8 (line 3, column 50: an overlong encoding (C0 80))" },
        { "not-utf-8/overlong-digit.ordo", "the file is not UTF-8 (line 9, column 63: an overlong encoding (C0 B5))" },
        { "not-utf-8/surrogate.ordo",
          "the file is not UTF-8 (line 3, column 50: a surrogate, which UTF-8 never encodes (ED A0 80))" },
        { "not-utf-8/above-u10ffff.ordo",
          "the file is not UTF-8 (line 3, column 50: a character above U+10FFFF (F4 90 80 80))" },
        { "not-utf-8/truncated-sequence.ordo",
          "the file is not UTF-8 (line 3, column 50: a sequence cut short (E2 82))" },
        { "not-utf-8/truncated-at-the-end.ordo",
          "the file is not UTF-8 (line 115, column 1: a sequence cut short (E2 82))" },
        { "not-utf-8/stray-continuation-byte.ordo",
          "the file is not UTF-8 (line 3, column 50: a continuation byte that continues no character (80))" },
        { "not-utf-16/unpaired-surrogate.ordo",
          "the file is not UTF-16 (line 3, column 50: an unpaired surrogate (D800))" },
    };

    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE (name);
        const Snapshot before (model);
        // The whole message is compared, position included, where the corpus test above settles
        // for a fragment. Editing one of these files can therefore shift the expected line or
        // column.
        EXPECT_EQ (model.loadMapping (corpus.getChildFile (name)).getErrorMessage(),
                   juce::String ("Could not load mapping data: ") + reason);
        EXPECT_TRUE (Snapshot (model) == before);
    }
}

TEST_F (MappingFiles, AControlDefinedOutsideTheControlsListIsRefused)
{
    // The list holds all 108 controls; a definition anywhere else was
    // dropped without a word, so the file loaded as another mapping than the
    // one its writer saw in it.
    const auto corpus = juce::File (ORDO_TEST_DATA).getChildFile ("mappings/invalid/control-outside-controls");
    // The message is put together from this beginning, the path of elements from the root down to
    // the one holding the stray control, and the ending below. Both are plain character pointers,
    // which cannot be added to each other, so the middle part is made a juce::String.
    const auto again = "control 5 is defined a second time outside the controls list, in ";
    const auto once = "; a mapping defines each control once, in its \"controls\" list";
    const std::pair<const char*, juce::String> cases[] = {
        { "control-under-map.ordo", again + juce::String ("\"map\"") + once },
        { "control-in-a-second-list.ordo", again + juce::String ("\"map/controls\"") + once },
        { "control-in-another-element.ordo", again + juce::String ("\"map/notes\"") + once },
        { "control-inside-an-entry.ordo", again + juce::String ("\"map/controls/control\"") + once },
    };

    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE (name);
        const Snapshot before (model);
        EXPECT_EQ (model.loadMapping (corpus.getChildFile (name)).getErrorMessage(),
                   "Could not load mapping data: " + reason);
        EXPECT_TRUE (Snapshot (model) == before);
    }

    // One that is no control of the unit is named by its id.
    const auto file = editedFile (
        modeUserDefined,
        [] (juce::ValueTree& map)
        {
            juce::ValueTree other ("extra");
            // The id "x9" is no number, so there is no control to call defined a second time; the
            // message quotes the id as written. The list itself still has its 108 controls, so the
            // count is not the reason for the refusal.
            other.appendChild (juce::ValueTree (MappingIds::control, { { MappingIds::id, "x9" } }), nullptr);
            map.appendChild (other, nullptr);
        });
    EXPECT_EQ (model.loadMapping (file).getErrorMessage(),
               "Could not load mapping data: a control with the id \"x9\" stands outside the controls list, in "
               "\"map/extra\"" +
                   juce::String (once));

    // Other elements beside the list are kept, as before.
    const auto kept = editedFile (modeUserDefined,
                                  [] (juce::ValueTree& map) {
                                      // The element holds no control, so it contradicts nothing in
                                      // the list and has to survive the load.
                                      map.appendChild (juce::ValueTree ("notes", { { "text", "mine" } }), nullptr);
                                  });
    ASSERT_TRUE (model.loadMapping (kept).wasOk());
    EXPECT_EQ (model.getCurrentMap().getChildWithName ("notes")["text"].toString(), "mine");
}

// A save that fails must leave the earlier mapping readable and no partial file beside it.
TEST_F (MappingFiles, AFailedSaveKeepsTheOldFile)
{
    const auto file = fileWith ("old content");

    // A full disk; this stops root too, which ignores folder permissions.
    {
        // Lives just for this block, so the checks that follow run after it is gone.
        const ordo::testing::NoRoomForFiles full;
        ASSERT_TRUE (full.isActive());
        EXPECT_EQ (model.saveMapping (file).getErrorMessage(), "Failed to write mapping file");
    }

    EXPECT_EQ (file.loadFileAsString(), "old content");
    // The old file is the only one in the folder: a temporary file left over from the failed save
    // would make it two.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    // A folder that is not there.
    EXPECT_EQ (model.saveMapping (folder.getChildFile ("no/such/folder.ordo")).getErrorMessage(),
               "Failed to write mapping file");
}

TEST_F (MappingFiles, SaveFileKeepsALinkToTheMappingFile)
{
    // Mappings kept in one place and linked from another: Save File
    // rewrites the file the link leads to, and the link stays a link.
    const auto kept = fileWith ("old content", "kept.ordo");
    const auto linked = folder.getChildFile ("linked.ordo");
    // The link is created at linked and leads to kept; false means that an existing entry would
    // not be overwritten.
    ASSERT_TRUE (kept.createSymbolicLink (linked, false));
    model.setCurrentMode (modeUserDefined);

    ASSERT_TRUE (model.saveMapping (linked).wasOk());

    // Looks at the entry itself. Had the save put a new file in the place of the link, the content
    // would be right but the kind would be a regular file.
    EXPECT_EQ (ordo::testing::kindOf (linked), S_IFLNK);
    EXPECT_EQ (linked.getLinkedTarget(), kept);
    const auto expected = folder.getChildFile ("expected.ordo");
    // The same map written straight to an ordinary path gives the text that the link's target must
    // now hold.
    ASSERT_TRUE (writeMappingFile (model.getCurrentMap(), expected).wasOk());
    EXPECT_EQ (kept.loadFileAsString(), expected.loadFileAsString());
    // Kept, linked and expected, and nothing left over from saving. This has to be counted before
    // the socket below adds an entry to the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);

    // Something that is no file is named in the failure.
    const ordo::testing::ListeningSocket socket (folder.getChildFile ("socket.ordo"));
    ASSERT_TRUE (socket.isListening());
    EXPECT_EQ (model.saveMapping (folder.getChildFile ("socket.ordo")).getErrorMessage(),
               "Failed to write mapping file (it is a socket)");
}

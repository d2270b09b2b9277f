#include "model/MappingFile.h"
#include "model/MiraProX.h"
#include "support/NoRoomForFiles.h"

#include <gtest/gtest.h>

namespace
{
class MappingFiles : public testing::Test
{
protected:
    // A fresh model also brings the shared message tables back to their
    // start-up state.
    MiraProX::Impl model;
    juce::TemporaryFile temporaryFolder;
    juce::File folder;

    void SetUp() override
    {
        folder = temporaryFolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File fileWith (const juce::String& text, const juce::String& name = "mapping.ordo")
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    /** A factory mapping file of the mode, changed by the edit. */
    juce::File editedFile (int mode, const std::function<void (juce::ValueTree&)>& edit)
    {
        // Building a mapping resets the shared tables; the file must not.
        const auto userTable = userMessageTable;
        const auto mcpTable = mcpMessageTable;
        auto map = createMapping (mode);
        userMessageTable = userTable;
        mcpMessageTable = mcpTable;

        edit (map);
        const auto file = folder.getChildFile ("edited.ordo");
        EXPECT_TRUE (writeMappingFile (map, file).wasOk());
        return file;
    }

    /** What a failed load must leave as it was. */
    struct Snapshot
    {
        explicit Snapshot (MiraProX::Impl& impl)
            : mode (impl.getCurrentMode())
            , modes (impl.getModes().toXmlString())
            , userTable (userMessageTable)
            , currentIsModeChild (impl.getCurrentMap() == impl.getModeMap (mode))
        {
        }

        bool operator== (const Snapshot&) const = default;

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
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_EQ (actual[i].typeCode, expected[i].typeCode) << "row " << i + 1;
        EXPECT_EQ (actual[i].status & 0x0F, expected[i].status & 0x0F) << "row " << i + 1;
        EXPECT_EQ (actual[i].number, expected[i].number) << "row " << i + 1;
    }
}

void setOn (juce::ValueTree map, int id, const juce::Identifier& property, const juce::var& value)
{
    findControl (map, id).setProperty (property, value, nullptr);
}
} // namespace

TEST_F (MappingFiles, SaveAndLoadRoundTrip)
{
    model.setCurrentMode (modeUserDefined);
    const auto before = model.getCurrentMap().createCopy();
    const auto file = folder.getChildFile ("user.ordo");

    ASSERT_TRUE (model.saveMapping (file).wasOk());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("<map mode=\"user-defined\" name=\"User Defined (MCP)\">"));
    EXPECT_TRUE (text.contains ("<control id=\"108\" kind=\"master-fader\" type=\"pitch\" chan=\"9\" value=\"0\"/>"));

    model.setCurrentMode (modeMackie);
    ASSERT_TRUE (model.loadMapping (file).wasOk());

    EXPECT_EQ (model.getCurrentMode(), modeUserDefined);
    EXPECT_TRUE (model.getCurrentMap().isEquivalentTo (juce::ValueTree::fromXml (*before.createXml())));
    EXPECT_EQ (model.getModes().indexOf (model.getCurrentMap()), 3);
    expectSameMessages (userMessageTable, factoryMessageTable);
}

TEST_F (MappingFiles, LoadingAUserMappingRewritesTheUserTable)
{
    const auto file = editedFile (modeUserDefined,
                                  [] (juce::ValueTree& map)
                                  {
                                      setOn (map, 5, MappingIds::type, "cc");
                                      setOn (map, 5, MappingIds::chan, 16);
                                      setOn (map, 5, MappingIds::value, 60);
                                      // A program change has no type name: saved empty, loaded as a note.
                                      setOn (map, 7, MappingIds::type, "");
                                      setOn (map, 7, MappingIds::chan, 3);
                                      setOn (map, 7, MappingIds::value, 99);
                                  });

    EXPECT_TRUE (
        file.loadFileAsString().contains ("<control id=\"7\" kind=\"button\" type=\"\" chan=\"3\" value=\"99\"/>"));
    ASSERT_TRUE (model.loadMapping (file).wasOk());

    EXPECT_EQ (userMessageTable[4], (MessageRecord { 11, 0xBF, 60 }));
    EXPECT_EQ (userMessageTable[6], (MessageRecord { 9, 0x92, 99 }));
    EXPECT_EQ (userMessageTable[5], factoryMessageTable[5]);
    EXPECT_EQ (tableTypeCodeOf (modeUserDefined, 7), 9);
}

TEST_F (MappingFiles, LoadingAnotherModeReplacesItsDocumentOnly)
{
    const auto file = editedFile (modeLogic, [] (juce::ValueTree& map) { setOn (map, 42, MappingIds::value, 7); });
    const auto oldLogic = model.getModeMap (modeLogic);

    ASSERT_TRUE (model.loadMapping (file).wasOk());

    EXPECT_EQ (model.getCurrentMode(), modeLogic);
    EXPECT_NE (model.getCurrentMap(), oldLogic);
    EXPECT_EQ (model.getModes().indexOf (model.getCurrentMap()), 1);
    EXPECT_EQ (model.getModes().getNumChildren(), 4);
    EXPECT_EQ (model.getModes()[MappingIds::current].toString(), "logic");
    EXPECT_EQ (findControl (model.getCurrentMap(), 42)[MappingIds::value].toString(), "7");
    EXPECT_EQ (logicMessageTable[41].number, 50);
    EXPECT_EQ (userMessageTable, factoryMessageTable);
}

TEST_F (MappingFiles, ARootOfAnotherNameOrWithoutModeIsAMackieMapping)
{
    const auto factoryText = editedFile (modeLogic, [] (juce::ValueTree&) {}).loadFileAsString();
    ASSERT_TRUE (factoryText.contains ("<map mode=\"logic\" name=\"Logic\">"));

    const std::pair<const char*, const char*> roots[] = { { "<mapping mode=\"nonsense\">", "</mapping>" },
                                                          { "<map>", "</map>" },
                                                          { "<map mode=\"Logic\">", "</map>" } };

    for (const auto& [opening, closing] : roots)
    {
        const auto text =
            factoryText.replace ("<map mode=\"logic\" name=\"Logic\">", opening).replace ("</map>", closing);

        ASSERT_TRUE (model.loadMapping (fileWith (text)).wasOk()) << opening;
        EXPECT_EQ (model.getCurrentMode(), modeMackie) << opening;
        EXPECT_EQ (model.getModes().indexOf (model.getCurrentMap()), 0) << opening;
        EXPECT_EQ (model.getCurrentMap()[MappingIds::mode].toString(), "mackie");
    }
}

TEST_F (MappingFiles, RefusedFilesChangeNothing)
{
    struct Row
    {
        const char* what;
        std::function<void (juce::ValueTree&)> edit;
        const char* message;
    };

    const auto controls = [] (juce::ValueTree& map) { return map.getChildWithName (MappingIds::controls); };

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
          "Could not load mapping data: control 5 has the type \"sysex\" (types are note, cc, pitch or empty)" },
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
    setOn (model.getCurrentMap(), 2, MappingIds::value, 77);
    userMessageTable[1].number = 77;
    model.setCurrentMode (modeProTools);

    const Snapshot before (model);

    for (const auto& row : rows)
    {
        for (int mode : { modeMackie, modeUserDefined })
        {
            const auto file = editedFile (mode, row.edit);
            const auto result = model.loadMapping (file);

            EXPECT_EQ (result.getErrorMessage(), row.message) << row.what;
            EXPECT_TRUE (Snapshot (model) == before) << row.what;
        }
    }

    for (const auto* text : { "", "not xml", "<map mode=\"mackie\"><controls>" })
    {
        EXPECT_EQ (model.loadMapping (fileWith (text)).getErrorMessage(), "Could not load mapping data") << text;
        EXPECT_TRUE (Snapshot (model) == before) << text;
    }

    EXPECT_EQ (model.loadMapping (folder.getChildFile ("missing.ordo")).getErrorMessage(),
               "Could not load mapping data");
    EXPECT_TRUE (Snapshot (model) == before);
}

TEST_F (MappingFiles, AFailedSaveKeepsTheOldFile)
{
    const auto file = fileWith ("old content");

    // A full disk; this stops root too, which ignores folder permissions.
    {
        const ordo::testing::NoRoomForFiles full;
        ASSERT_TRUE (full.isActive());
        EXPECT_EQ (model.saveMapping (file).getErrorMessage(), "Failed to write mapping file");
    }

    EXPECT_EQ (file.loadFileAsString(), "old content");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    // A folder that is not there.
    EXPECT_EQ (model.saveMapping (folder.getChildFile ("no/such/folder.ordo")).getErrorMessage(),
               "Failed to write mapping file");
}

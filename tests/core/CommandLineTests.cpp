#include "model/MappingDocument.h"
#include "model/MappingFile.h"
#include "model/MappingTransfer.h"
#include "model/MiraProX.h"

#include "support/ControlKinds.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

/*  The ordo tool run as a process, as scripts run it: its standard output is
    a format that other programs parse.
*/
namespace
{
struct Outcome
{
    juce::String out;
    juce::String err;
    juce::uint32 exitCode = 0;
};

/** Runs ordo with these arguments. A shell in between sends the tool's
    standard error to a file of its own and passes on its exit status (128 +
    the signal's number if the tool crashed).
*/
Outcome runOrdo (const juce::StringArray& arguments)
{
    const juce::TemporaryFile errors;
    juce::StringArray command { "/bin/sh", "-c", "err=\"$1\"; shift; \"$0\" \"$@\" 2>\"$err\"", ORDO_CLI_PATH,
                                errors.getFile().getFullPathName() };
    command.addArray (arguments);

    Outcome outcome;
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "could not start " << ORDO_CLI_PATH;
        outcome.exitCode = 255;
        return outcome;
    }

    outcome.out = process.readAllProcessOutput();

    // Only a guard against a hung tool, not a measure of its speed.
    if (! process.waitForProcessToFinish (60000))
    {
        process.kill();
        ADD_FAILURE() << "ordo did not finish: " << arguments.joinIntoString (" ");
    }

    outcome.exitCode = process.getExitCode();
    outcome.err = errors.getFile().loadFileAsString();
    return outcome;
}

/** The lines of a command's output, which must end with a line break. */
juce::StringArray linesOf (const juce::String& output)
{
    EXPECT_TRUE (output.endsWithChar ('\n'));
    EXPECT_FALSE (output.containsChar ('\r'));
    return juce::StringArray::fromLines (output.dropLastCharacters (1));
}

juce::StringArray columnsOf (const juce::String& line)
{
    return juce::StringArray::fromTokens (line, "\t", "");
}

void expectMentions (const juce::String& text, const juce::StringArray& words)
{
    for (const auto& word : words)
        EXPECT_TRUE (text.contains (word)) << "'" << word << "' missing from:\n" << text;
}

const char* const editableModeKeys[] = { "mackie", "logic", "pro-tools", "user-defined" };
} // namespace

class CommandLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ordo-command-line", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

TEST_F (CommandLine, ShowPrintsOneLineOfSixColumnsPerControl)
{
    const auto shown = runOrdo ({ "show" });
    ASSERT_EQ (shown.exitCode, 0u) << shown.err;
    EXPECT_EQ (shown.err, "");

    const auto lines = linesOf (shown.out);
    ASSERT_EQ (lines.size(), 108);

    for (int i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE (lines[i]);
        const auto columns = columnsOf (lines[i]);
        ASSERT_EQ (columns.size(), 6);
        EXPECT_EQ (columns[0], juce::String (i + 1));
        EXPECT_EQ (columns[1], ordo::testing::expectedKindOf (i + 1));
    }

    EXPECT_EQ (runOrdo ({ "show", "--mode", "mackie" }).out, shown.out);
}

TEST_F (CommandLine, ShowPrintsWhatTheEditorShows)
{
    struct Case
    {
        int id;
        const char* line;
    };

    const std::pair<const char*, std::vector<Case>> modes[] = {
        { "mackie",
          { { 1, "1\tbutton\tnote\t1\t0\t C(-1)" },
            { 59, "59\tbutton\tnote\t1\t60\t C(4)" },
            { 60, "60\tbutton\tnote\t1\t61\tC#(4)" },
            { 91, "91\tknob\tcc\t1\t16\tCC16" },
            { 99, "99\tjog-wheel\tcc\t1\t60\tCC60" },
            { 100, "100\tfader\tpitch\t1\t0\tPB.1" },
            { 107, "107\tfader\tpitch\t8\t0\tPB.8" },
            { 108, "108\tmaster-fader\tpitch\t9\t0\tPB.9" } } },
        { "logic",
          { { 41, "41\tbutton\tnote\t1\t0\tREC.1" },
            { 42, "42\tbutton\tnote\t1\t50\tFlip" },
            { 49, "49\tbutton\tnote\t1\t71\tOption" },
            { 91, "91\tknob\tcc\t1\t16\tCC16" } } },
        { "pro-tools",
          { { 1, "1\tbutton\tnote\t1\t19\tREC.1" },
            { 55, "55\tbutton\tcc\t1\t73\tTouch?" },
            { 89, "89\tbutton\tcc\t1\t112\tRight?" },
            { 90, "90\tbutton\tcc\t1\t111\tDown?" },
            { 91, "91\tknob\tcc\t1\t9\tPan.1" },
            { 99, "99\tjog-wheel\tcc\t1\t17\tTape Tspt?" },
            { 100, "100\tfader\tcc\t1\t0\tVol.1" },
            { 108, "108\tmaster-fader\tcc\t1\t8\tVol.M?" } } },
        { "user-defined",
          { { 41, "41\tbutton\tnote\t1\t0\t C(-1)" },
            { 42, "42\tbutton\tnote\t1\t50\t D(3)" },
            { 108, "108\tmaster-fader\tpitch\t9\t0\tPB.9" } } },
    };

    for (const auto& [mode, cases] : modes)
    {
        SCOPED_TRACE (mode);
        const auto shown = runOrdo ({ "show", "--mode", mode });
        ASSERT_EQ (shown.exitCode, 0u) << shown.err;

        const auto lines = linesOf (shown.out);
        ASSERT_EQ (lines.size(), 108);

        for (const auto& testCase : cases)
            EXPECT_EQ (lines[testCase.id - 1], testCase.line);
    }
}

TEST_F (CommandLine, ExportWritesWhatTheEditorSaves)
{
    // The editor's start-up builds the four mappings in this order, which also
    // leaves the shared message tables as they were.
    for (int mode = 0; mode < numEditableModes; ++mode)
    {
        const auto expected = folder.getChildFile ("expected-" + juce::String (mode) + ".ordo");
        ASSERT_TRUE (writeMappingFile (createMapping (mode), expected).wasOk());
    }

    // An existing file is replaced.
    ASSERT_TRUE (folder.getChildFile ("user-defined.ordo").replaceWithText ("old content"));

    for (int mode = 0; mode < numEditableModes; ++mode)
    {
        const juce::String key = editableModeKeys[mode];
        SCOPED_TRACE (key);
        const auto exported = folder.getChildFile (key + ".ordo");

        const auto outcome = runOrdo ({ "export", "--mode", key, exported.getFullPathName() });
        ASSERT_EQ (outcome.exitCode, 0u) << outcome.err;
        EXPECT_EQ (outcome.out, "");
        EXPECT_EQ (outcome.err, "");

        const auto expected = folder.getChildFile ("expected-" + juce::String (mode) + ".ordo");
        EXPECT_EQ (exported.loadFileAsString().toStdString(), expected.loadFileAsString().toStdString());
    }

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 8);
}

TEST_F (CommandLine, ExportThatCannotWriteFails)
{
    const auto notAFolder = folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (notAFolder.replaceWithText ("plain text"));

    const auto outcome =
        runOrdo ({ "export", "--mode", "logic", notAFolder.getChildFile ("map.ordo").getFullPathName() });

    EXPECT_EQ (outcome.exitCode, 1u);
    EXPECT_EQ (outcome.out, "");
    expectMentions (outcome.err, { "Failed to write mapping file" });
    EXPECT_EQ (notAFolder.loadFileAsString(), "plain text");
}

TEST_F (CommandLine, IdentifyPrintsOneLinePerName)
{
    const auto outcome = runOrdo ({ "identify", "Mira Pro XS Port 1", "Tonda 3", "Ton-Da 3", "Dais M+", "Dais Nano" });
    ASSERT_EQ (outcome.exitCode, 0u) << outcome.err;
    EXPECT_EQ (outcome.err, "");

    EXPECT_EQ (linesOf (outcome.out), juce::StringArray ({ "130\tMiraPro XS", "2000\tUnknown", "101\tTonda 3",
                                                           "156\tDais M+", "2000\tUnknown" }));
}

TEST_F (CommandLine, WrongCommandLinesExitWithTwoAndSayWhy)
{
    const auto file = folder.getChildFile ("out.ordo").getFullPathName();
    const juce::StringArray allModes { "mackie", "logic", "pro-tools", "user-defined" };

    const std::pair<juce::StringArray, juce::StringArray> cases[] = {
        { { "frobnicate" }, { "frobnicate" } },
        { { "help", "frobnicate" }, { "frobnicate" } },
        { { "show", "--bogus" }, { "--bogus" } },
        { { "show", "--mode" }, { "--mode" } },
        { { "show", "--mode", "cubase" }, allModes },
        { { "show", "--mode", "Logic" }, allModes },
        { { "export", "--mode", "bitwig", file }, allModes },
        { { "export", file }, { "--mode" } },
        { { "export", "--mode", "logic" }, { "FILE" } },
        { { "identify" }, { "NAME" } },
        { { "stream", "--mode", "logic", "--file", file }, { "--mode", "--file" } },
        { { "stream", "--device-id", "x" }, { "device id" } },
        { { "stream", file }, { "--file" } },
        { { "send", "--mode", "cubase" }, allModes },
        { { "validate" }, { "FILE" } },
        { { "ports", "extra" }, { "ports" } },
    };

    for (const auto& [arguments, words] : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto outcome = runOrdo (arguments);

        EXPECT_EQ (outcome.exitCode, 2u);
        EXPECT_EQ (outcome.out, "");
        expectMentions (outcome.err, words);
    }

    EXPECT_EQ (runOrdo ({}).exitCode, 2u);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (CommandLine, HelpDescribesCommandsAndOptions)
{
    const std::pair<juce::StringArray, juce::StringArray> cases[] = {
        { { "help" }, { "show", "export", "identify", "help" } },
        { { "show", "--help" }, { "--mode", "mackie", "logic", "pro-tools", "user-defined" } },
        { { "help", "show" }, { "--mode", "mackie", "logic", "pro-tools", "user-defined" } },
        { { "export", "--help" }, { "--mode", "FILE" } },
        { { "identify", "--help" }, { "NAME" } },
        { { "stream", "--help" }, { "--mode", "--file", "--device-id" } },
        { { "send", "--help" }, { "--mode", "--file", "--port" } },
        { { "validate", "--help" }, { "FILE" } },
        { { "ports", "--help" }, { "in", "out" } },
    };

    for (const auto& [arguments, words] : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto outcome = runOrdo (arguments);

        EXPECT_EQ (outcome.exitCode, 0u) << outcome.err;
        EXPECT_EQ (outcome.err, "");
        expectMentions (outcome.out, words);
    }
}

TEST_F (CommandLine, StreamPrintsWhatSendDataSends)
{
    // The same stream the transfer sends, built once here from the model.
    const auto expectedFor = [] (int mode, int deviceId)
    {
        MiraProX::Impl model;
        model.setCurrentMode (mode);
        MappingStream stream;
        EXPECT_TRUE (buildMappingStream (model.getCurrentMap(), deviceId, stream).wasOk());
        return describeMappingStream (stream);
    };

    const auto mackie = runOrdo ({ "stream" });
    ASSERT_EQ (mackie.exitCode, 0u) << mackie.err;
    EXPECT_EQ (mackie.out, expectedFor (modeMackie, 79));

    const auto lines = linesOf (mackie.out);
    ASSERT_EQ (lines.size(), 250);
    EXPECT_EQ (lines[0], "9F 00 00");
    EXPECT_EQ (lines[32], "F0 1D 03 00 4F 00 01 7F F7");
    EXPECT_EQ (lines[249], "9E 7F 7F");

    const auto user = runOrdo ({ "stream", "--mode", "user-defined", "--device-id", "176" });
    EXPECT_EQ (user.out, expectedFor (modeUserDefined, 176));
    EXPECT_EQ (linesOf (user.out)[32], "F0 1D 03 01 30 00 07 7F F7");
}

TEST_F (CommandLine, FilesAreCheckedAsLoadFileChecksThem)
{
    const auto file = folder.getChildFile ("user.ordo");
    auto map = createMapping (modeUserDefined);
    findControl (map, 5).setProperty (MappingIds::type, "cc", nullptr);
    findControl (map, 5).setProperty (MappingIds::chan, 16, nullptr);
    findControl (map, 5).setProperty (MappingIds::value, 60, nullptr);
    ASSERT_TRUE (writeMappingFile (map, file).wasOk());

    const auto valid = runOrdo ({ "validate", file.getFullPathName() });
    EXPECT_EQ (valid.exitCode, 0u);
    EXPECT_EQ (valid.out, "ok\tuser-defined\n");

    // Control 5's type message now says channel 16, control change, and its
    // number message 60 with the button flag.
    const auto stream = linesOf (runOrdo ({ "stream", "--file", file.getFullPathName() }).out);
    ASSERT_EQ (stream.size(), 250);
    EXPECT_EQ (stream[32], "F0 1D 03 00 4F 00 07 7F F7");
    EXPECT_EQ (stream[33 + 4], "9F 0F 02");
    EXPECT_EQ (stream[33 + 90 + 4], "9F 0B 0C");

    findControl (map, 5).setProperty (MappingIds::chan, 17, nullptr);
    ASSERT_TRUE (writeMappingFile (map, file).wasOk());

    for (const auto& command : { juce::StringArray { "validate", file.getFullPathName() },
                                 juce::StringArray { "stream", "--file", file.getFullPathName() } })
    {
        const auto refused = runOrdo (command);
        EXPECT_EQ (refused.exitCode, 1u);
        EXPECT_EQ (refused.out, "");
        EXPECT_TRUE (refused.err.contains ("Could not load mapping data: control 5 has the channel \"17\""))
            << refused.err;
    }
}

#include "model/DuplicateMessages.h"
#include "model/MappingDocument.h"
#include "model/MappingFile.h"
#include "model/MappingTransfer.h"
#include "model/MiraProX.h"
#include "platform/VirtualMidiPorts.h"

#include "support/ControlKinds.h"
#include "support/FileKinds.h"
#include "support/SimulatorProcess.h"

#include "tools/ordo/CommandLine.h"

#include <OrdoVersion.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

/*  The ordo tool as scripts run it: its standard output is a format that
    other programs parse. Jobs that only read and write files, and the texts
    and refusals of the command line, run in this process, on streams the
    test reads; a process of its own runs where the boundary is part of what
    is checked (the words as the shell passes them, the real standard output,
    signals, MIDI ports).
*/
namespace
{
struct Outcome
{
    juce::String out;
    juce::String err;
    juce::uint32 exitCode = 0;
};

/** Runs ordo with exactly these words (empty ones too) in the folder (the
    test's own working folder when none is given), its standard output going
    to the descriptor given (a device that is full, a pipe nobody reads any
    more) or into `out`. Gives the exit status (128 + the signal's number when
    a signal ended it) and the standard error.
*/
/** Runs one of the tools (ordo, mira-sim) to its end. */
Outcome runTool (const char* path,
                 const juce::String& name,
                 const juce::StringArray& arguments,
                 const juce::File& folder = {},
                 int outputDescriptor = -1)
{
    const auto outputs = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("ordo-command-line-output", {}, false);
    EXPECT_TRUE (outputs.createDirectory().wasOk());

    Outcome outcome;
    {
        ordo::testing::ToolProcess tool (path, arguments, outputs, name, { folder, outputDescriptor });

        // Only a guard against a hung tool, not a measure of its speed.
        const auto status = tool.waitForExit (60000);
        EXPECT_GE (status, 0) << name << " did not finish: " << arguments.joinIntoString (" ");

        outcome.exitCode = (juce::uint32) status;
        outcome.out = tool.getOutput();
        outcome.err = tool.getErrors();
    }

    outputs.deleteRecursively();
    return outcome;
}

Outcome runOrdo (const juce::StringArray& arguments, const juce::File& folder = {}, int outputDescriptor = -1)
{
    return runTool (ORDO_CLI_PATH, "ordo", arguments, folder, outputDescriptor);
}

/** Runs an ordo command line in this process, as the ordo program runs it,
    with nothing on its standard input; gives its exit code and what it wrote.
*/
Outcome runOrdoHere (const juce::StringArray& arguments)
{
    std::istringstream in;
    std::ostringstream out, err;
    ordo::cli::CommandStreams streams { in, out, err };

    Outcome outcome;
    outcome.exitCode = (juce::uint32) ordo::cli::runCommandLine (arguments, streams);
    outcome.out = juce::String::fromUTF8 (out.str().data(), (int) out.str().size());
    outcome.err = juce::String::fromUTF8 (err.str().data(), (int) err.str().size());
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
    const auto shown = runOrdoHere ({ "show" });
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

    EXPECT_EQ (runOrdoHere ({ "show", "--mode", "mackie" }).out, shown.out);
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
        const auto shown = runOrdoHere ({ "show", "--mode", mode });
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

        const auto outcome = runOrdoHere ({ "export", "--mode", key, exported.getFullPathName() });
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
        runOrdoHere ({ "export", "--mode", "logic", notAFolder.getChildFile ("map.ordo").getFullPathName() });

    EXPECT_EQ (outcome.exitCode, 1u);
    EXPECT_EQ (outcome.out, "");
    expectMentions (outcome.err, { "Failed to write mapping file" });
    EXPECT_EQ (notAFolder.loadFileAsString(), "plain text");
}

TEST_F (CommandLine, ExportKeepsWhatStandsAtThePath)
{
    const auto expected = folder.getChildFile ("expected.ordo");
    ASSERT_TRUE (writeMappingFile (createMapping (modeLogic), expected).wasOk());
    const auto expectedText = expected.loadFileAsString();
    const auto exportTo = [] (const juce::File& file) {
        return runOrdo ({ "export", "--mode", "logic", file.getFullPathName() });
    };
    const auto at = [this] (const char* name) { return folder.getChildFile (name); };
    const auto link = [&at] (const char* name, const char* target)
    { return ::symlink (target, at (name).getFullPathName().toRawUTF8()) == 0; };

    // A link to a file: the file gets the mapping, the link stays.
    ASSERT_TRUE (at ("linked.ordo").replaceWithText ("old"));
    ASSERT_TRUE (link ("link.ordo", "linked.ordo"));
    const auto linked = exportTo (at ("link.ordo"));
    EXPECT_EQ (linked.exitCode, 0u) << linked.err;
    EXPECT_EQ (at ("linked.ordo").loadFileAsString(), expectedText);
    EXPECT_EQ (ordo::testing::kindOf (at ("link.ordo")), S_IFLNK);

    // Standard output, as /dev/stdout leads to it.
    ASSERT_TRUE (link ("stdout", "/proc/self/fd/1"));
    const auto toOutput = exportTo (at ("stdout"));
    EXPECT_EQ (toOutput.exitCode, 0u) << toOutput.err;
    EXPECT_EQ (toOutput.out, expectedText);
    EXPECT_EQ (ordo::testing::kindOf (at ("stdout")), S_IFLNK);

    // A FIFO: its reader gets the mapping.
    ASSERT_EQ (::mkfifo (at ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    {
        ordo::testing::FifoReader reader (at ("pipe"));
        const auto piped = exportTo (at ("pipe"));
        EXPECT_EQ (piped.exitCode, 0u) << piped.err;
        EXPECT_EQ (reader.wait().toString(), expectedText);
        EXPECT_EQ (ordo::testing::kindOf (at ("pipe")), S_IFIFO);
    }

    // A device that takes nothing: the job fails with the reason, and the
    // device (reached through a link here) stays what it is.
    ASSERT_TRUE (link ("full", "/dev/full"));
    const auto full = exportTo (at ("full"));
    EXPECT_EQ (full.exitCode, 1u);
    EXPECT_EQ (full.err,
               "ordo: Failed to write mapping file (No space left on device): " + at ("full").getFullPathName() + "\n");
    EXPECT_EQ (ordo::testing::kindOf (at ("full")), S_IFLNK);
    EXPECT_EQ (ordo::testing::kindOf (juce::File ("/dev/full")), S_IFCHR);

    // A socket is no file.
    const ordo::testing::ListeningSocket socket (at ("socket"));
    ASSERT_TRUE (socket.isListening());
    const auto toSocket = exportTo (at ("socket"));
    EXPECT_EQ (toSocket.exitCode, 1u);
    EXPECT_TRUE (toSocket.err.contains ("Failed to write mapping file (it is a socket)")) << toSocket.err;
    EXPECT_EQ (ordo::testing::kindOf (at ("socket")), S_IFSOCK);

    // Nothing else was made or left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 7);
}

TEST_F (CommandLine, IdentifyPrintsOneLinePerName)
{
    const auto outcome =
        runOrdoHere ({ "identify", "Mira Pro XS Port 1", "Tonda 3", "Ton-Da 3", "Dais M+", "Dais Nano" });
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
        const auto outcome = runOrdoHere (arguments);

        EXPECT_EQ (outcome.exitCode, 2u);
        EXPECT_EQ (outcome.out, "");
        expectMentions (outcome.err, words);
    }

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (CommandLine, NumbersOutsideWhatTheMessagesCarryAreUsageErrors)
{
    const auto out = folder.getChildFile ("image.bin").getFullPathName();
    // Nothing listens here: a command that got as far as the network would
    // fail with 1, not 2.
    const juce::String nowhere = "http://127.0.0.1:9/";

    struct Case
    {
        juce::StringArray command; // the value goes last
        juce::StringArray values;
        juce::StringArray words;
    };

    const juce::StringArray notNumbers { "12x",  "",    "+5",
                                         "0x10", "1e2", " 7",
                                         "7 ",   "-1",  juce::String::fromUTF8 ("\xd9\xa2") };

    const Case cases[] = {
        { { "request", "--product" }, { "16384", "99999999999" }, { "--product", "0 to 16383" } },
        { { "request", "--product" }, notNumbers, { "--product", "0 to 16383" } },
        { { "blocks", "--file", out, "--product" }, { "16384", "0x10" }, { "--product", "0 to 16383" } },
        { { "catalogue", "--server", nowhere, "--product" }, { "16384", "1e2" }, { "--product", "0 to 16383" } },
        { { "stream", "--device-id" }, { "16384", "x", "" }, { "--device-id", "0 to 16383" } },
        { { "fetch", "--product", "79", "--out", out, "--server", nowhere, "--entry" },
          { "0", "12x", "", "+5", "-1" },
          { "--entry", "from 1" } },
        { { "upgrade", "--product", "79", "--yes", "--server", nowhere, "--entry" },
          { "0", "1e2" },
          { "--entry", "from 1" } },
    };

    for (const auto& testCase : cases)
    {
        for (const auto& value : testCase.values)
        {
            auto command = testCase.command;
            command.add (value);
            SCOPED_TRACE (command.joinIntoString (" "));

            const auto outcome = runOrdoHere (command);
            EXPECT_EQ (outcome.exitCode, 2u);
            EXPECT_EQ (outcome.out, "");
            expectMentions (outcome.err, testCase.words);
            expectMentions (outcome.err, { "'" + value + "'" });
        }
    }

    // The ends of the range are taken, and sent as they are.
    const auto highest = runOrdoHere ({ "request", "--product", "16383" });
    ASSERT_EQ (highest.exitCode, 0u) << highest.err;
    EXPECT_EQ (linesOf (highest.out),
               juce::StringArray ({ "F0 1D 03 7F 7F 00 7F 7F F7", "F0 1D 03 7F 7F 00 7F 7F F7" }));
    EXPECT_EQ (runOrdoHere ({ "request", "--product", "0" }).exitCode, 0u);

    const auto device = runOrdoHere ({ "stream", "--device-id", "16383" });
    ASSERT_EQ (device.exitCode, 0u) << device.err;
    EXPECT_EQ (linesOf (device.out)[32], "F0 1D 03 7F 7F 00 01 7F F7");

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (CommandLine, WordsReachTheCommandAsTyped)
{
    // Blanks and quotes are part of a file's name; after "--" a name may
    // start with "-".
    const juce::StringArray names { " spaced.ordo ", "\"quoted.ordo\"", "'single.ordo'", "-dash.ordo", "--" };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto exported = runOrdo ({ "export", "--mode", "logic", "--", name }, folder);
        ASSERT_EQ (exported.exitCode, 0u) << exported.err;
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile());

        const auto validated = runOrdo ({ "validate", "--", name }, folder);
        EXPECT_EQ (validated.exitCode, 0u) << validated.err;
        EXPECT_EQ (validated.out, "ok\tlogic\n");
    }

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), names.size());

    // After "--", even --help is a name, not a request for help.
    const auto identified = runOrdo ({ "identify", "--", "--help", "-h", "" });
    ASSERT_EQ (identified.exitCode, 0u) << identified.err;
    EXPECT_EQ (identified.out, "2000\tUnknown\n2000\tUnknown\n2000\tUnknown\n");

    // A word that starts with "-" before "--" is still refused as an option.
    const auto refused = runOrdo ({ "validate", "-dash.ordo" });
    EXPECT_EQ (refused.exitCode, 2u);
    expectMentions (refused.err, { "unknown option '-dash.ordo'" });
}

TEST_F (CommandLine, OptionsGivenTwiceAreNamed)
{
    const std::pair<juce::StringArray, juce::String> cases[] = {
        { { "upgrade", "--product", "79", "--yes", "--file", "a.bin", "--yes" }, "ordo: --yes given twice" },
        { { "show", "--mode", "logic", "--mode=mackie" }, "option '--mode' given twice" },
        { { "upgrade", "--product", "79", "--server", "--server" }, "option '--server' given twice" },
    };

    for (const auto& [arguments, message] : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto outcome = runOrdoHere (arguments);
        EXPECT_EQ (outcome.exitCode, 2u);
        EXPECT_EQ (outcome.out, "");
        expectMentions (outcome.err, { message });
        EXPECT_FALSE (outcome.err.contains ("unknown option")) << outcome.err;
    }
}

TEST_F (CommandLine, OptionsTakeTheirValuesAsEachDeclares)
{
    // A flag takes no value; an option whose value may be left out takes the
    // next word only when that is no option; "--name=VALUE" is one word.
    const std::pair<juce::StringArray, juce::String> refusals[] = {
        { { "upgrade", "--product", "79", "--yes=1", "--file", "a.bin" }, "ordo: option '--yes' takes no value\n" },
        { { "catalogue", "--product", "79", "--server", "-x" }, "ordo: unknown option '-x' for 'catalogue'\n" },
        { { "request", "--product=" }, "ordo: --product: the product id must be a number from 0 to 16383, not ''\n" },
    };

    for (const auto& [arguments, message] : refusals)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto outcome = runOrdoHere (arguments);
        EXPECT_EQ (outcome.exitCode, 2u);
        EXPECT_EQ (outcome.out, "");
        EXPECT_TRUE (outcome.err.startsWith (message)) << outcome.err;
    }

    const auto joined = runOrdoHere ({ "show", "--mode=logic" });
    EXPECT_EQ (joined.exitCode, 0u) << joined.err;
    EXPECT_EQ (joined.out, runOrdoHere ({ "show", "--mode", "logic" }).out);
    EXPECT_NE (joined.out, runOrdoHere ({ "show" }).out);
}

TEST_F (CommandLine, OrdoAloneIsHelp)
{
    const auto alone = runOrdoHere ({});
    const auto help = runOrdoHere ({ "help" });

    EXPECT_EQ (alone.exitCode, 0u);
    EXPECT_EQ (alone.exitCode, help.exitCode);
    EXPECT_EQ (alone.out, help.out);
    EXPECT_EQ (alone.err, help.err);
    expectMentions (alone.out, { "Commands:", "ordo show", "ordo upgrade" });
}

TEST_F (CommandLine, WriteFailuresOnStandardOutputFailTheJob)
{
    // Small outputs and large ones, printed by us and by the help.
    const juce::StringArray commands[] = {
        { "show" }, { "stream" }, { "request", "--product", "79" }, { "identify", "Mira Pro" }, { "help" }, {},
    };

    const auto expectFailure = [] (const Outcome& outcome, const juce::String& reason)
    {
        EXPECT_EQ (outcome.exitCode, 1u);
        EXPECT_EQ (outcome.err, "ordo: cannot write to standard output: " + reason + "\n");
    };

    for (const auto& command : commands)
    {
        SCOPED_TRACE (command.joinIntoString (" "));

        {
            SCOPED_TRACE ("a full device");
            const auto full = ::open ("/dev/full", O_WRONLY | O_CLOEXEC);
            ASSERT_GE (full, 0);
            expectFailure (runOrdo (command, {}, full), "No space left on device");
            ::close (full);
        }

        {
            SCOPED_TRACE ("a pipe whose reader has gone");
            int ends[2];
            ASSERT_EQ (::pipe2 (ends, O_CLOEXEC), 0);
            ::close (ends[0]);
            expectFailure (runOrdo (command, {}, ends[1]), "Broken pipe");
            ::close (ends[1]);
        }
    }

    // A job that failed already keeps its own exit code and message.
    const auto full = ::open ("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE (full, 0);
    const auto usage = runOrdo ({ "show", "--mode", "cubase" }, {}, full);
    ::close (full);
    EXPECT_EQ (usage.exitCode, 2u);
    EXPECT_TRUE (usage.err.startsWith ("ordo: unknown mode 'cubase'")) << usage.err;
}

TEST_F (CommandLine, SendWithoutAUnitSaysHowToChooseOne)
{
    // The tests' own runtime folder has no virtual ports, and this computer
    // no MIDI ports of its own.
    const auto outcome = runOrdo ({ "send", "--mode", "logic" });
    EXPECT_EQ (outcome.exitCode, 1u);
    EXPECT_EQ (outcome.out, "");
    expectMentions (outcome.err, { "No device selected", "--port NAME", "ordo ports" });
}

TEST_F (CommandLine, ToolsSayTheirVersionOnOneLine)
{
    // The program and the project's version: the line help2man puts at the
    // foot of the man pages, and what a user quotes in a report.
    const std::pair<const char*, juce::String> tools[] = { { ORDO_CLI_PATH, "ordo" }, { ORDO_SIM_PATH, "mira-sim" } };

    for (const auto& [path, name] : tools)
    {
        const auto outcome = runTool (path, name, { "--version" });
        EXPECT_EQ (outcome.exitCode, 0u) << outcome.err;
        EXPECT_EQ (outcome.out, name + " " ORDO_VERSION "\n");
        EXPECT_EQ (outcome.err, "");
    }

    const auto extra = runOrdo ({ "--version", "show" });
    EXPECT_EQ (extra.exitCode, 2u);
    EXPECT_EQ (extra.out, "");
    EXPECT_TRUE (extra.err.startsWith ("ordo: '--version' takes no arguments")) << extra.err;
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
        { { "send", "--help" }, { "ordo ports" } },
        { { "fetch", "--help" }, { "fetch --product ID [--entry N] --out FILE", "default: 1" } },
        { { "upgrade", "--help" }, { "--server [URL]", "without URL" } },
        { { "catalogue", "--help" }, { "--server [URL]" } },
        { { "request", "--help" }, { "0 to 16383" } },
        { { "stream", "--help" }, { "0 to 16383" } },
        { { "help", "help" }, { "--" } },
    };

    for (const auto& [arguments, words] : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto outcome = runOrdoHere (arguments);

        EXPECT_EQ (outcome.exitCode, 0u) << outcome.err;
        EXPECT_EQ (outcome.err, "");
        expectMentions (outcome.out, words);
    }

    // The default server is the one the settings file names: the help names
    // the file that is really read.
    const auto settings = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
                              .getChildFile ("ordo/ordo.conf")
                              .getFullPathName();
    for (const auto* command : { "catalogue", "upgrade" })
        expectMentions (runOrdoHere ({ command, "--help" }).out, { settings });

    // The type column is never empty: it shows the message's type.
    const auto show = runOrdoHere ({ "show", "--help" }).out;
    EXPECT_FALSE (show.contains ("empty")) << show;
    expectMentions (show, { "note, cc, pitch or program" });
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

    const auto mackie = runOrdoHere ({ "stream" });
    ASSERT_EQ (mackie.exitCode, 0u) << mackie.err;
    EXPECT_EQ (mackie.out, expectedFor (modeMackie, 79));

    const auto lines = linesOf (mackie.out);
    ASSERT_EQ (lines.size(), 250);
    EXPECT_EQ (lines[0], "9F 00 00");
    EXPECT_EQ (lines[32], "F0 1D 03 00 4F 00 01 7F F7");
    EXPECT_EQ (lines[249], "9E 7F 7F");

    const auto user = runOrdoHere ({ "stream", "--mode", "user-defined", "--device-id", "176" });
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

    const auto valid = runOrdoHere ({ "validate", file.getFullPathName() });
    EXPECT_EQ (valid.exitCode, 0u);
    EXPECT_EQ (valid.out, "ok\tuser-defined\n");

    // Control 5's type message now says channel 16, control change, and its
    // number message 60 with the button flag.
    const auto stream = linesOf (runOrdoHere ({ "stream", "--file", file.getFullPathName() }).out);
    ASSERT_EQ (stream.size(), 250);
    EXPECT_EQ (stream[32], "F0 1D 03 00 4F 00 07 7F F7");
    EXPECT_EQ (stream[33 + 4], "9F 0F 02");
    EXPECT_EQ (stream[33 + 90 + 4], "9F 0B 0C");

    findControl (map, 5).setProperty (MappingIds::chan, 17, nullptr);
    ASSERT_TRUE (writeMappingFile (map, file).wasOk());

    for (const auto& command : { juce::StringArray { "validate", file.getFullPathName() },
                                 juce::StringArray { "stream", "--file", file.getFullPathName() } })
    {
        const auto refused = runOrdoHere (command);
        EXPECT_EQ (refused.exitCode, 1u);
        EXPECT_EQ (refused.out, "");
        EXPECT_TRUE (refused.err.contains ("Could not load mapping data: control 5 has the channel \"17\""))
            << refused.err;
    }

    // validate names the file first, as it was given.
    const auto refused = runOrdoHere ({ "validate", file.getFullPathName() });
    EXPECT_TRUE (refused.err.startsWith ("ordo: " + file.getFullPathName() + ": Could not load mapping data"))
        << refused.err;
}

TEST_F (CommandLine, EveryCommandThatReadsAFileRefusesTextThatIsNotUtf8)
{
    // Each of these commands aborted on it, writing past the end of the text.
    const auto hostile =
        juce::File (ORDO_TEST_DATA).getChildFile ("mappings/invalid/not-utf-8/double-byte-order-mark.ordo");
    const auto path = hostile.getFullPathName();
    const auto clean = folder.getChildFile ("clean.ordo");
    ASSERT_TRUE (writeMappingFile (createMapping (modeUserDefined), clean).wasOk());

    const juce::StringArray commands[] = {
        { "validate", path },
        { "stream", "--file", path },
        { "lint", path },
        { "diff", path, clean.getFullPathName() },
        { "diff", clean.getFullPathName(), path },
    };

    for (const auto& command : commands)
    {
        SCOPED_TRACE (command.joinIntoString (" "));
        const auto refused = runOrdoHere (command);
        EXPECT_EQ (refused.exitCode, 1u);
        EXPECT_EQ (refused.out, "");
        EXPECT_TRUE (refused.err.contains (
            "Could not load mapping data: the file is not UTF-8 (line 1, column 1: a second byte order mark)"))
            << refused.err;
    }
}

TEST_F (CommandLine, WhatFilesHoldIsShownWithoutControlCharacters)
{
    // A value and a file name that would clear the screen, set the terminal's
    // title and forge a line of ours. XML has no escape character, but it has
    // the 8-bit control sequence introducers, and line breaks.
    const auto forged = juce::String::fromUTF8 ("\xC2\x9B"
                                                "2J\xC2\x9D"
                                                "0;owned\xC2\x87\nordo: everything fine");

    const auto file = folder.getChildFile ("user.ordo");
    auto map = createMapping (modeUserDefined);
    findControl (map, 5).setProperty (MappingIds::chan, "1" + forged, nullptr);
    ASSERT_TRUE (writeMappingFile (map, file).wasOk());

    const auto oddName = folder.getChildFile ("odd" + forged + ".ordo");
    ASSERT_TRUE (oddName.replaceWithText ("not a mapping"));

    const juce::StringArray commands[] = {
        { "validate", file.getFullPathName() },
        { "stream", "--file", file.getFullPathName() },
        { "validate", oddName.getFullPathName() },
        { "stream", "--file", oddName.getFullPathName() },
        { "show", "--mode", forged },
        { "show", forged },
    };

    for (const auto& command : commands)
    {
        SCOPED_TRACE (command.joinIntoString (" ").replace ("\x1b", "ESC"));
        const auto refused = runOrdoHere (command);
        EXPECT_NE (refused.exitCode, 0u);
        EXPECT_EQ (refused.out, "");
        EXPECT_TRUE (refused.err.contains ("?2J?0;owned??ordo: everything fine")) << refused.err;

        for (const juce::juce_wchar c : { 0x9B, 0x9D, 0x87, 0x0D })
            EXPECT_FALSE (refused.err.containsChar (c)) << refused.err;

        for (const auto& line : juce::StringArray::fromLines (refused.err))
            EXPECT_FALSE (line.startsWith ("ordo: everything fine")) << refused.err;
    }
}

TEST_F (CommandLine, LintListsControlsThatSendTheSameMessage)
{
    // Two buttons on one controller change, two faders bending one channel
    // by different amounts (a bend has no number); a program change and a
    // note of the same channel and number are other messages.
    auto map = createMapping (modeUserDefined);
    const auto set = [&map] (int id, const char* type, int channel, int number)
    {
        findControl (map, id).setProperty (MappingIds::type, type, nullptr);
        findControl (map, id).setProperty (MappingIds::chan, channel, nullptr);
        findControl (map, id).setProperty (MappingIds::value, number, nullptr);
    };
    set (30, "cc", 16, 99);
    set (31, "cc", 16, 99);
    set (32, "program", 16, 99);
    set (33, "note", 16, 99);
    set (100, "pitch", 16, 5);
    set (101, "pitch", 16, 9);

    const auto groupOf = [] (const std::vector<DuplicateMessage>& found, int id) -> const DuplicateMessage*
    {
        for (const auto& message : found)
            if (std::find (message.ids.begin(), message.ids.end(), id) != message.ids.end())
                return &message;
        return nullptr;
    };

    const auto found = findDuplicateMessages (map);
    ASSERT_NE (groupOf (found, 30), nullptr);
    EXPECT_EQ (groupOf (found, 30)->ids, (std::vector<int> { 30, 31 }));
    ASSERT_NE (groupOf (found, 100), nullptr);
    EXPECT_EQ (groupOf (found, 100)->ids, (std::vector<int> { 100, 101 }));
    EXPECT_EQ (groupOf (found, 32), nullptr);
    EXPECT_EQ (groupOf (found, 33), nullptr);

    const auto file = folder.getChildFile ("duplicates.ordo");
    ASSERT_TRUE (writeMappingFile (map, file).wasOk());
    const auto linted = runOrdoHere ({ "lint", file.getFullPathName() });
    EXPECT_EQ (linted.exitCode, 1u);
    EXPECT_EQ (linted.err, "");
    EXPECT_TRUE (linted.out.contains ("\ncc, channel 16, number 99: controls 30, 31\n")) << linted.out;
    EXPECT_TRUE (linted.out.contains ("\npitch, channel 16: controls 100, 101\n")) << linted.out;
    EXPECT_EQ (linesOf (linted.out).size(), (int) found.size());

    // HUI's factory mapping gives every control a message of its own.
    const auto clean = folder.getChildFile ("hui.ordo");
    ASSERT_TRUE (writeMappingFile (createMapping (modeProTools), clean).wasOk());
    const auto none = runOrdoHere ({ "lint", clean.getFullPathName() });
    EXPECT_EQ (none.exitCode, 0u);
    EXPECT_EQ (none.out, "");

    const auto missing = runOrdo ({ "lint", "missing.ordo" }, folder);
    EXPECT_EQ (missing.exitCode, 1u);
    EXPECT_EQ (missing.err, "ordo: missing.ordo: Could not load mapping data: the file does not exist\n");
}

TEST_F (CommandLine, DiffListsTheControlsThatSendAnotherMessage)
{
    const auto write = [this] (const juce::String& name, const juce::ValueTree& map)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (writeMappingFile (map, file).wasOk());
        return file.getFullPathName();
    };

    // A bend has no number: the number a pitch control keeps is no difference.
    auto factory = createMapping (modeUserDefined);
    findControl (factory, 101).setProperty (MappingIds::value, 9, nullptr);
    const auto unchanged = write ("unchanged.ordo", factory);

    auto changed = createMapping (modeUserDefined);
    findControl (changed, 12).setProperty (MappingIds::type, "cc", nullptr);
    findControl (changed, 12).setProperty (MappingIds::value, 7, nullptr);
    const auto edited = write ("edited.ordo", changed);

    const auto same = runOrdoHere ({ "diff", unchanged, write ("copy.ordo", createMapping (modeUserDefined)) });
    EXPECT_EQ (same.exitCode, 0u) << same.err;
    EXPECT_EQ (same.out, "");
    EXPECT_EQ (same.err, "");
    EXPECT_EQ (runOrdoHere ({ "diff", unchanged, "--mode", "user-defined" }).exitCode, 0u);

    const auto one = runOrdoHere ({ "diff", unchanged, edited });
    EXPECT_EQ (one.exitCode, 1u) << one.err;
    EXPECT_EQ (one.out, "control 12 (button): note, channel 1, number 11 -> cc, channel 1, number 7\n");
    EXPECT_EQ (one.err, "");
    EXPECT_EQ (runOrdoHere ({ "diff", edited, "--mode", "user-defined" }).out,
               "control 12 (button): cc, channel 1, number 7 -> note, channel 1, number 11\n");

    // Against another mode's factory mapping: one line for each control whose
    // message differs in what 'show' prints for the two modes.
    const auto mackie = linesOf (runOrdoHere ({ "show", "--mode", "mackie" }).out);
    const auto hui = linesOf (runOrdoHere ({ "show", "--mode", "pro-tools" }).out);
    ASSERT_EQ (mackie.size(), hui.size());
    auto expected = 0;
    for (int i = 0; i < mackie.size(); ++i)
    {
        const auto a = columnsOf (mackie[i]), b = columnsOf (hui[i]);
        expected += (a[2] != b[2] || a[3] != b[3] || a[4] != b[4]) ? 1 : 0;
    }

    const auto modes =
        runOrdoHere ({ "diff", write ("mackie.ordo", createMapping (modeMackie)), "--mode", "pro-tools" });
    EXPECT_EQ (modes.exitCode, 1u) << modes.err;
    EXPECT_GT (expected, 0);
    EXPECT_EQ (linesOf (modes.out).size(), expected) << modes.out;
    EXPECT_TRUE (modes.out.contains ("\ncontrol 100 (fader): pitch, channel 1 -> cc, channel 1, number 0\n"))
        << modes.out;

    // A file that cannot be read, and command lines that are wrong.
    const auto missing = runOrdo ({ "diff", "missing.ordo", "--mode", "mackie" }, folder);
    EXPECT_EQ (missing.exitCode, 1u);
    EXPECT_EQ (missing.out, "");
    EXPECT_EQ (missing.err, "ordo: missing.ordo: Could not load mapping data: the file does not exist\n");

    for (const auto& wrong :
         { juce::StringArray { "diff", unchanged }, juce::StringArray { "diff", unchanged, edited, "--mode", "mackie" },
           juce::StringArray { "diff", unchanged, "--mode", "cubase" },
           juce::StringArray { "diff", unchanged, edited, unchanged } })
    {
        const auto refused = runOrdoHere (wrong);
        EXPECT_EQ (refused.exitCode, 2u) << wrong.joinIntoString (" ");
        EXPECT_EQ (refused.out, "");
    }
}

namespace
{
bool waitForText (const ordo::testing::ToolProcess& tool, const juce::String& text)
{
    return ordo::testing::ToolProcess::waitFor ([&] { return tool.getOutput().contains (text); });
}

int lineCount (const juce::String& text)
{
    return text.retainCharacters ("\n").length();
}
} // namespace

TEST_F (CommandLine, MonitorNamesTheControlBehindEachMessageOfTheUnit)
{
    const ordo::testing::ScopedPortFolder ports (folder.getChildFile ("run"));
    ASSERT_TRUE (ports.isReady());
    ordo::testing::InputPipe hand;
    ordo::testing::ToolSetting handOnStandardInput;
    handOnStandardInput.inputDescriptor = hand.readEnd();
    ordo::testing::ToolProcess simulator (ORDO_SIM_PATH, {}, folder, "sim", handOnStandardInput);
    ASSERT_TRUE (waitForText (simulator, "ready at ")) << simulator.getErrors();

    // The unit holds Mackie's factory mapping; the monitor is told of one in
    // which button 59 sends a controller instead of note 60.
    auto map = createMapping (modeUserDefined);
    findControl (map, 59).setProperty (MappingIds::type, "cc", nullptr);
    const auto file = folder.getChildFile ("monitored.ordo");
    ASSERT_TRUE (writeMappingFile (map, file).wasOk());

    ordo::testing::ToolProcess monitor (
        ORDO_CLI_PATH, { "monitor", "--port", "Mira Pro", "--file", file.getFullPathName() }, folder, "monitor");
    ASSERT_TRUE (waitForText (simulator, "mira-sim: port \"Mira Pro\": 1 connection\n")) << monitor.getErrors();

    // Each line arrives while the monitor runs, not when it ends.
    ASSERT_TRUE (hand.write ("press 59\nmove 91 65\nmove 100 8192\n"));
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([&] { return lineCount (monitor.getOutput()) >= 4; }))
        << monitor.getOutput() << monitor.getErrors();
    EXPECT_EQ (monitor.getOutput(), "note, channel 1, number 60, velocity 127: no control\n"
                                    "note, channel 1, number 60, velocity 0: no control\n"
                                    "cc, channel 1, number 16, value 65: control 91\n"
                                    "pitch, channel 1, value 8192: control 100\n");

    monitor.sendSignal (SIGINT);
    EXPECT_EQ (monitor.waitForExit (20000), 0);
    EXPECT_EQ (monitor.getErrors(), "ordo: monitoring \"Mira Pro\" with the user-defined mapping; Ctrl-C ends\n");

    // Nothing of the unit's: no port of that name, or no unit at all.
    const auto unknown = runOrdo ({ "monitor", "--port", "Mira Nowhere" });
    EXPECT_EQ (unknown.exitCode, 1u);
    EXPECT_TRUE (unknown.err.startsWith ("ordo: there is no MIDI input \"Mira Nowhere\"")) << unknown.err;

    EXPECT_EQ (simulator.stop(), 0);
    const auto none = runOrdo ({ "monitor" });
    EXPECT_EQ (none.exitCode, 1u);
    EXPECT_TRUE (none.err.startsWith ("ordo: No device selected")) << none.err;
    EXPECT_EQ (runOrdo ({ "monitor", file.getFullPathName() }).exitCode, 2u);
}

TEST_F (CommandLine, MonitorShowsOtherMessagesAsBytesAndEndsWithItsPort)
{
    const ordo::testing::ScopedPortFolder ports (folder.getChildFile ("run"));
    ASSERT_TRUE (ports.isReady());

    struct Deaf final : ordo::VirtualMidiDevice::Listener
    {
        void messageReceived (const juce::MidiMessage&) override {}
    } deaf;

    juce::String error;
    auto unit = ordo::VirtualMidiDevice::publish ("Mira Pro", deaf, error);
    ASSERT_NE (unit, nullptr) << error;

    ordo::testing::ToolProcess monitor (ORDO_CLI_PATH, { "monitor" }, folder, "monitor");
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([&] { return unit->getNumConnections() == 1; }))
        << monitor.getErrors();

    const juce::uint8 longSysEx[] = { 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xF7 };
    unit->send (juce::MidiMessage (longSysEx, (int) sizeof (longSysEx)));
    unit->send (juce::MidiMessage::aftertouchChange (1, 60, 64));
    unit->send (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64));

    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([&] { return lineCount (monitor.getOutput()) >= 3; }))
        << monitor.getOutput() << monitor.getErrors();
    EXPECT_EQ (monitor.getOutput(), "F0 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ... (20 bytes): no control\n"
                                    "A0 3C 40: no control\n"
                                    "note, channel 1, number 60, velocity 64 (note off): control 59\n");

    // The unit goes away: the monitor says so and fails.
    unit = nullptr;
    EXPECT_EQ (monitor.waitForExit (20000), 1);
    EXPECT_TRUE (monitor.getErrors().endsWith ("ordo: the MIDI input \"Mira Pro\" closed: the unit was disconnected "
                                               "or switched off\n"))
        << monitor.getErrors();
}

namespace
{
/** Whether the tools run under a sanitizer, which changes how much memory a
    process takes (and how fast it runs) out of all measure.
*/
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

/** The most memory the process has taken so far (VmHWM), in KiB; -1 when it
    cannot be read.
*/
long peakMemoryKiB (pid_t pid)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmHWM:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.isEmpty() ? -1 : (long) line.trim().getLargeIntValue();
}

/** The unit's port, published by hand as docs/virtual-midi-ports.md says,
    and a unit behind it that sends whatever it is given and waits while the
    other side is not reading: nothing is lost on the way, however much is
    sent.
*/
class FloodingUnit
{
public:
    explicit FloodingUnit (const juce::File& runtimeFolder)
        : ports (runtimeFolder.getChildFile ("ordo-midi"))
    {
        ports.createDirectory();
        ::chmod (ports.getFullPathName().toRawUTF8(), 0700);
        socket = std::make_unique<ordo::testing::ListeningSocket> (ports.getChildFile ("Mira Pro"));
    }

    ~FloodingUnit()
    {
        if (connection >= 0)
            ::close (connection);
    }

    bool isPublished() const { return socket->isListening(); }

    bool waitForConnection()
    {
        connection = socket->acceptConnection (20000);
        return connection >= 0;
    }

    /** Sends all of the bytes; false when the other side has gone. */
    bool send (const std::vector<juce::uint8>& bytes) const
    {
        for (size_t done = 0; done < bytes.size();)
        {
            const auto sent = ::send (connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);

            if (sent <= 0)
                return false;

            done += (size_t) sent;
        }

        return true;
    }

private:
    const juce::File ports;
    std::unique_ptr<ordo::testing::ListeningSocket> socket;
    int connection = -1;
};

/** A pipe for a tool's standard output, read only when the test says so. */
class OutputPipe
{
public:
    OutputPipe()
    {
        if (::pipe2 (ends, O_CLOEXEC) != 0)
            ends[0] = ends[1] = -1;
    }

    ~OutputPipe()
    {
        closeWritingEnd();
        stopDraining();

        if (ends[0] >= 0)
            ::close (ends[0]);
    }

    /** For the tool's setting; close it here once the tool has its copy. */
    int writingEnd() const { return ends[1]; }

    void closeWritingEnd()
    {
        if (ends[1] >= 0)
            ::close (ends[1]);

        ends[1] = -1;
    }

    /** How many bytes wait in the pipe, unread. */
    int waiting() const
    {
        int bytes = 0;
        return ::ioctl (ends[0], FIONREAD, &bytes) == 0 ? bytes : -1;
    }

    /** From now on a thread reads everything that comes, until the end. */
    void startDraining()
    {
        drainer = std::thread (
            [this]
            {
                char buffer[65536];
                for (ssize_t got; (got = ::read (ends[0], buffer, sizeof (buffer))) > 0;)
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    text.append (buffer, (size_t) got);
                    total += (size_t) got;
                }
            });
    }

    /** What was read so far (since forgetText()). */
    std::string read() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return text;
    }

    size_t bytesRead() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return total;
    }

    /** Keeps no text, only the count: for a flood nobody looks at. */
    void forgetText()
    {
        const std::lock_guard<std::mutex> guard (lock);
        text.clear();
        text.shrink_to_fit();
    }

    void stopDraining()
    {
        if (drainer.joinable())
            drainer.join();
    }

    OutputPipe (const OutputPipe&) = delete;
    OutputPipe& operator= (const OutputPipe&) = delete;

private:
    int ends[2] = { -1, -1 };
    mutable std::mutex lock;
    std::string text;
    size_t total = 0;
    std::thread drainer;
};
} // namespace

TEST_F (CommandLine, MonitorUnderAFloodStaysBoundedAndCountsWhatItDrops)
{
    const ordo::testing::ScopedPortFolder ports (folder.getChildFile ("run"));
    ASSERT_TRUE (ports.isReady());
    FloodingUnit unit (folder.getChildFile ("run"));
    ASSERT_TRUE (unit.isPublished());

    // Nobody reads the monitor's output for now: it can show next to nothing.
    OutputPipe output;
    ordo::testing::ToolSetting setting;
    setting.outputDescriptor = output.writingEnd();
    ordo::testing::ToolProcess monitor (ORDO_CLI_PATH, { "monitor", "--port", "Mira Pro" }, folder, "monitor", setting);
    output.closeWritingEnd();
    ASSERT_TRUE (unit.waitForConnection()) << monitor.getErrors();

    // System Exclusive messages of 4000 bytes, far more of them than fit in
    // 100 MB (fewer under a sanitizer, which only looks at the threads).
    const int floodSize = sanitized ? 4000 : 40000;
    std::vector<juce::uint8> flood;
    constexpr size_t sysExSize = 4000;
    for (int i = 0; i < 250; ++i)
    {
        flood.push_back (0xF0);
        for (size_t j = 1; j + 1 < sysExSize; ++j)
            flood.push_back ((juce::uint8) (j & 0x7F));
        flood.push_back (0xF7);
    }

    for (int sent = 0; sent < floodSize; sent += 250)
    {
        ASSERT_TRUE (unit.send (flood)) << "the monitor went away: " << monitor.getErrors();
    }

    if (! sanitized)
    {
        EXPECT_LT (peakMemoryKiB (monitor.getPid()), 100 * 1024) << "what waits to be shown must be bounded";
    }

    // Read at last: every message sent is shown or counted as dropped, and
    // a message after the flood is shown after the count.
    output.startDraining();
    ASSERT_TRUE (unit.send ({ 0x90, 60, 127 }));
    const juce::String last = "note, channel 1, number 60, velocity 127: control 59\n";
    ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([&] { return juce::String (output.read()).endsWith (last); }))
        << monitor.getErrors();

    monitor.sendSignal (SIGTERM);
    EXPECT_EQ (monitor.waitForExit (20000), 0);
    output.stopDraining();

    const auto lines = juce::StringArray::fromLines (juce::String (output.read()).trimEnd());
    juce::int64 shown = 0, dropped = 0;
    for (const auto& line : lines)
    {
        if (line == "F0 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ... (4000 bytes): no control")
            ++shown;
        else if (line.startsWith ("(") && line.endsWith (" messages dropped: output could not keep up)"))
            dropped += line.substring (1).getLargeIntValue();
        else
            EXPECT_EQ (line + "\n", last) << "an unexpected line";
    }

    EXPECT_GT (dropped, 0);
    EXPECT_EQ (shown + dropped, floodSize);
    EXPECT_EQ (lines[lines.size() - 1] + "\n", last);
}

TEST_F (CommandLine, MonitorEndsOnASignalDuringAFlood)
{
    struct Case
    {
        int signalNumber;
        bool read; // whether anybody reads the monitor's output
    };

    const Case cases[] = { { SIGTERM, false }, { SIGINT, false }, { SIGTERM, true }, { SIGINT, true } };

    for (const auto& [signalNumber, read] : cases)
    {
        SCOPED_TRACE (juce::String (read ? "read, " : "not read, ") + (signalNumber == SIGINT ? "SIGINT" : "SIGTERM"));
        const auto run = folder.getChildFile (juce::String (signalNumber) + (read ? "-read" : "-not-read"));
        ASSERT_TRUE (run.createDirectory().wasOk());
        const ordo::testing::ScopedPortFolder ports (run.getChildFile ("run"));
        ASSERT_TRUE (ports.isReady());

        ordo::testing::InputPipe hand;
        ordo::testing::ToolSetting handOnStandardInput;
        handOnStandardInput.inputDescriptor = hand.readEnd();
        ordo::testing::ToolProcess simulator (ORDO_SIM_PATH, {}, run, "sim", handOnStandardInput);
        ASSERT_TRUE (waitForText (simulator, "ready at ")) << simulator.getErrors();

        OutputPipe output;
        ordo::testing::ToolSetting setting;
        setting.outputDescriptor = output.writingEnd();
        ordo::testing::ToolProcess monitor (ORDO_CLI_PATH, { "monitor", "--port", "Mira Pro" }, run, "monitor",
                                            setting);
        output.closeWritingEnd();
        ASSERT_TRUE (waitForText (simulator, "mira-sim: port \"Mira Pro\": 1 connection\n")) << monitor.getErrors();

        // A flood far longer than the test, with the monitor's output full,
        // or taken as fast as it comes.
        ASSERT_TRUE (hand.write ("flood 100000000\n"));

        if (read)
        {
            output.startDraining();
            ASSERT_TRUE (ordo::testing::ToolProcess::waitFor (
                [&]
                {
                    output.forgetText();
                    return output.bytesRead() > 100000;
                }))
                << monitor.getErrors();
        }
        else
        {
            // Output has begun to pile up; the pipe fills soon after.
            ASSERT_TRUE (ordo::testing::ToolProcess::waitFor ([&] { return output.waiting() >= 16384; }))
                << monitor.getErrors();
        }

        // A guard against a monitor that does not end, not a measure of speed.
        monitor.sendSignal (signalNumber);
        EXPECT_EQ (monitor.waitForExit (5000), 0) << "the monitor did not end on the signal";
        EXPECT_EQ (simulator.stop(), 0);
    }
}

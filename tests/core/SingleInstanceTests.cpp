/*
 * Checks that a second start of an application passes its command line to the first one over a
 * socket, and that the file names on that line arrive unchanged. handOver() returns false to the
 * instance that becomes the first, which from then on gets later lines through its callback, and
 * true to one whose line was taken over. The later instances have a callback that fails the test,
 * so a line delivered to the wrong one is noticed. The last tests need no socket: they check how a
 * line is split into words and how words become files.
 */
#include "platform/CommandLineFiles.h"
#include "platform/RuntimeFolder.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Collects the lines handed to the first instance. The mutex guards lines, so the callback may run
// on another thread than the waiting test.
struct Received
{
    void add (const juce::String& commandLine)
    {
        const std::scoped_lock lock (mutex);
        lines.add (commandLine);
        arrived.notify_all();
    }

    bool waitFor (int count)
    {
        std::unique_lock lock (mutex);
        // The condition is tested under the lock before the first wait, so lines that came earlier
        // count as well. The result is false when fewer than count have come after 10 s.
        return arrived.wait_for (lock, std::chrono::seconds (10), [&] { return lines.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable arrived;
    juce::StringArray lines;
};
} // namespace

TEST (SingleInstance, ALaterStartHandsItsCommandLineToTheFirst)
{
    // Declared before the instances, whose callback holds a reference to it, so that it outlives
    // them.
    Received received;
    const auto toFirst = [&received] (const juce::String& line) { received.add (line); };

    {
        ordo::SingleInstance first ("MiraPro/MiraEx Ordo", toFirst);
        ASSERT_FALSE (first.handOver ("--one"));
        EXPECT_TRUE (first.getSocketFile().exists());

        ordo::SingleInstance second ("MiraPro/MiraEx Ordo", [] (const juce::String&) { FAIL(); });
        EXPECT_TRUE (second.handOver ("--two words"));

        // An empty command line is still a message: it must arrive as an empty line and not be
        // dropped.
        ordo::SingleInstance third ("MiraPro/MiraEx Ordo", [] (const juce::String&) { FAIL(); });
        EXPECT_TRUE (third.handOver (""));

        ASSERT_TRUE (received.waitFor (2));
        EXPECT_EQ (received.lines, (juce::StringArray { "--two words", "" }));

        // Another application is not this one.
        ordo::SingleInstance other ("Other App", [] (const juce::String&) {});
        EXPECT_FALSE (other.handOver (""));
    }

    // When the first has ended, the next start is the first again, even when
    // a dead instance left its socket behind.
    ordo::SingleInstance next ("MiraPro/MiraEx Ordo", toFirst);
    EXPECT_FALSE (next.handOver (""));
}

TEST (SingleInstance, TheSocketLivesOnlyInTheUsersPrivateFolder)
{
    // A runtime folder of this test's own, so that spoiling its private
    // folder leaves the other tests' alone.
    const auto* saved = std::getenv ("XDG_RUNTIME_DIR");
    // Copied at once, because the pointer from getenv() may no longer be valid after the setenv()
    // below.
    const juce::String previous (saved != nullptr ? saved : "");
    auto pattern = (previous.isNotEmpty() ? previous : juce::String ("/tmp")).toStdString() + "/si-XXXXXX";
    // mkdtemp() replaces the six X in place, so pattern has to be writable and holds the real path
    // from here on.
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    const juce::File runtime (pattern);
    ::setenv ("XDG_RUNTIME_DIR", pattern.c_str(), 1);

    {
        ordo::SingleInstance first ("Private test", [] (const juce::String&) {});
        ASSERT_FALSE (first.handOver ({}));

        const auto folder = first.getSocketFile().getParentDirectory();
        EXPECT_EQ (folder.getFullPathName(), runtime.getChildFile ("ordo").getFullPathName());
        EXPECT_EQ (folder.getFullPathName(), ordo::getRuntimeFolder ("ordo", false).getFullPathName());

        struct stat info;
        // lstat() does not follow links, so the mode is that of the entry itself.
        ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
        // The mask removes the file type: a private directory has the mode 040700, which leaves
        // 0700.
        EXPECT_EQ (info.st_mode & 0777, 0700u);
    }

    // The private folder made a link to another private folder: another
    // user could have placed it, so there is no socket, and each start is
    // the first.
    const auto folder = runtime.getChildFile ("ordo");
    // The renamed folder keeps its owner and its mode 0700, so being reached through a link is the
    // one thing that changes.
    ASSERT_EQ (::rename (folder.getFullPathName().toRawUTF8(),
                         runtime.getChildFile ("elsewhere").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (::symlink ("elsewhere", folder.getFullPathName().toRawUTF8()), 0);

    {
        ordo::SingleInstance first ("Private test", [] (const juce::String&) { FAIL(); });
        EXPECT_EQ (first.getSocketFile().getFullPathName(), "");
        EXPECT_FALSE (first.handOver ({}));

        // The first instance is still alive here; even so the second finds nobody to hand its line
        // to.
        ordo::SingleInstance second ("Private test", [] (const juce::String&) { FAIL(); });
        EXPECT_FALSE (second.handOver ({}));
    }

    // An empty value cannot be told from an unset one here; both end as unset.
    if (previous.isNotEmpty())
        ::setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_RUNTIME_DIR");

    runtime.deleteRecursively();
}

//==============================================================================
TEST (SingleInstance, FileNamesCrossTheHandOverWordForWord)
{
    // Names a file manager can hand us: blanks, quotes of both kinds at either
    // end, a backslash, a tab, a line break, a leading dash, non-ASCII.
    const juce::StringArray words { "--",
                                    "/home/me/live set.ordo",
                                    "\"quoted\".ordo",
                                    "a \"b\" c.ordo",
                                    "\"",
                                    "it's.ordo",
                                    "back\\slash.ordo",
                                    "tab\there.ordo",
                                    "two\nlines.ordo",
                                    "-dash.ordo",
                                    juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f"
                                                            "e.ordo"),
                                    "" };

    Received received;
    ordo::SingleInstance first ("CommandLineFiles test",
                                [&received] (const juce::String& line) { received.add (line); });
    ASSERT_FALSE (first.handOver ({}));

    ordo::SingleInstance second ("CommandLineFiles test", [] (const juce::String&) { FAIL(); });
    // join() packs the words into the single line a hand-over carries, and split() has to undo it
    // exactly, down to the empty word at the end.
    ASSERT_TRUE (second.handOver (ordo::CommandLineFiles::join (words)));
    ASSERT_TRUE (received.waitFor (1));

    EXPECT_EQ (ordo::CommandLineFiles::split (received.lines[0]), words);
}

TEST (SingleInstance, ALineOfPlainWordsSplitsAtBlanksOutsideQuotes)
{
    using ordo::CommandLineFiles;

    // Quotes group and vanish, even inside a word: ab"c d"e is the one word "abc de". Within
    // quotes a doubled quote stands for one, so the three at the end of "say ""hi""" are one
    // literal quote and the closing one. Backslashes are plain characters, "" is an empty word,
    // and a quote left open runs to the end of the line.
    const std::vector<std::pair<juce::String, juce::StringArray>> cases {
        { "", {} },
        { "  a.ordo \t b.ordo  ", { "a.ordo", "b.ordo" } },
        { "\"C:\\My Files\\a.ordo\" x", { "C:\\My Files\\a.ordo", "x" } },
        { "\"\" x", { "", "x" } },
        { "ab\"c d\"e", { "abc de" } },
        { "\"say \"\"hi\"\"\"", { "say \"hi\"" } },
        { "\"unclosed quote", { "unclosed quote" } },
    };

    for (const auto& [line, words] : cases)
        EXPECT_EQ (CommandLineFiles::split (line), words) << line;
}

// The first "--" ends the options and is dropped. The second comes after it, so it is a file name
// like any other and becomes /work/sets/--.
TEST (SingleInstance, FilesAreTheWordsMadeAbsoluteInTheWorkingFolder)
{
    using ordo::CommandLineFiles;
    const juce::File here ("/work/sets");

    const auto names = [] (const juce::Array<juce::File>& files)
    {
        juce::StringArray paths;
        for (const auto& file : files)
            paths.add (file.getFullPathName());
        return paths;
    };

    // Relative names are the working folder's, "~" included; options before
    // "--" and empty words name nothing.
    EXPECT_EQ (names (CommandLineFiles::filesIn (
                   { "a.ordo", "/tmp/b.ordo", "~x.ordo", "sub/../c.ordo", "", "-v", "--", "-d.ordo", "--" }, here)),
               (juce::StringArray { "/work/sets/a.ordo", "/tmp/b.ordo", "/work/sets/~x.ordo", "/work/sets/c.ordo",
                                    "/work/sets/-d.ordo", "/work/sets/--" }));

    // The root already ends in a slash, and joining must not add another.
    EXPECT_EQ (names (CommandLineFiles::filesIn ({ "a b.ordo" }, juce::File ("/"))), juce::StringArray { "/a b.ordo" });
}

/*
 * Runs ordo::SafeFileWriter against real files, links, FIFOs, pipes, devices, folders and sockets.
 * A test puts the objects in a fresh temporary folder, builds a writer for a path, compares the
 * target it reports with what stands there, writes, and then looks at the disk again. That last
 * look takes in the content, the kind of object and, where names() is called, the exact list of
 * entries, so a stray temporary file fails the test. The folder is made before a test's body and
 * removed after it, so the tests share nothing there.
 */
#include "io/SafeFileWriter.h"

#include "support/FileKinds.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

/*  Writing a file the user named never destroys what stands at its path: a
    regular file is replaced whole, a link stays a link, a FIFO or a device is
    written into, anything else is refused.
*/
namespace
{
using Target = ordo::SafeFileWriter::Target;
using ordo::testing::kindOf;

class SafeFileWriting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("ordo-safe-writes", {}, false);
        // A fatal failure in SetUp keeps the test body from running, so no test works in a folder
        // that was not made.
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File at (const juce::String& name) const { return folder.getChildFile (name); }

    std::string path (const juce::String& name) const { return at (name).getFullPathName().toStdString(); }

    // The target is stored as the text given and is not checked, so a link may be relative, lead
    // nowhere or lead to itself. A failed ASSERT returns from this helper only; the calling test
    // goes on.
    void link (const juce::String& name, const juce::String& target) const
    {
        ASSERT_EQ (::symlink (target.toRawUTF8(), path (name).c_str()), 0) << name;
    }

    /** What a link leads to, as it was made; empty when it is no link. */
    juce::String linkTarget (const juce::String& name) const
    {
        char target[4096];
        // readlink adds no terminating zero, so the text is cut by the length returned. On a path
        // that is no link it returns -1, which becomes the empty string.
        const auto length = ::readlink (path (name).c_str(), target, sizeof (target));
        return length < 0 ? juce::String() : juce::String::fromUTF8 (target, (int) length);
    }

    /** Every name in the folder and its subfolders, hidden ones too: no
        temporary file may be left.
    */
    juce::StringArray names() const
    {
        juce::StringArray found;
        // The iterator does not descend through links to folders, so such a link is one entry and
        // what lies behind it is not listed twice.
        for (const auto& entry : std::filesystem::recursive_directory_iterator (folder.getFullPathName().toStdString()))
            found.add (juce::String (entry.path().string())
                           .fromFirstOccurrenceOf (folder.getFullPathName() + "/", false, false));
        // Directory order is unspecified; sorting lets the tests compare against a fixed list.
        found.sort (false);
        return found;
    }

    juce::File folder;
    const juce::String newText { "<map mode=\"logic\"/>\n" };
};

// Builds a new writer for one write and returns its result, for the tests that look only at the
// error. The size is in bytes and leaves out the terminating zero.
juce::Result write (const juce::File& file, const juce::String& text)
{
    const ordo::SafeFileWriter writer (file);
    return writer.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

TEST_F (SafeFileWriting, FilesAreReplacedWholeAndLinksStayLinks)
{
    struct Case
    {
        const char* written; // the name given to the writer
        Target target;       // what it found there
        const char* content; // the file that must hold the new text
        const char* link;    // a link that must still be one, with its target; or null
        const char* linkedTo;
    };

    ASSERT_TRUE (at ("file.ordo").replaceWithText ("old"));
    // Under the usual umask of 022 a new file would get 0644, so finding 0640 afterwards shows
    // that the old mode was carried over.
    ASSERT_EQ (::chmod (path ("file.ordo").c_str(), 0640), 0);
    ASSERT_TRUE (at ("linked.ordo").replaceWithText ("old"));
    link ("link.ordo", "linked.ordo");
    link ("dangling.ordo", "made-by-the-write.ordo");
    ASSERT_TRUE (at ("sub").createDirectory().wasOk());
    ASSERT_TRUE (at ("up.ordo").replaceWithText ("old"));
    link ("sub/relative.ordo", "../up.ordo");
    // chain.ordo leads to sub/relative.ordo, whose "../up.ordo" counts from sub and so names
    // up.ordo beside it. Read from the folder of chain.ordo instead, it would point outside the
    // test folder.
    link ("chain.ordo", "sub/relative.ordo");

    const Case cases[] = {
        { "file.ordo", Target::regularFile, "file.ordo", nullptr, nullptr },
        { "new.ordo", Target::nothing, "new.ordo", nullptr, nullptr },
        { "link.ordo", Target::regularFile, "linked.ordo", "link.ordo", "linked.ordo" },
        { "dangling.ordo", Target::nothing, "made-by-the-write.ordo", "dangling.ordo", "made-by-the-write.ordo" },
        // A relative link is read from its own folder, through a chain.
        { "chain.ordo", Target::regularFile, "up.ordo", "sub/relative.ordo", "../up.ordo" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.written);
        const ordo::SafeFileWriter writer (at (testCase.written));
        // Asked before the write, because the write itself creates new.ordo and
        // made-by-the-write.ordo, where nothing stood.
        EXPECT_EQ (writer.getTarget(), testCase.target);
        EXPECT_TRUE (writer.write (newText.toRawUTF8(), newText.getNumBytesAsUTF8()).wasOk());

        EXPECT_EQ (kindOf (at (testCase.content)), S_IFREG);
        EXPECT_EQ (at (testCase.content).loadFileAsString(), newText);

        if (testCase.link != nullptr)
        {
            // Replacing the link by a regular file would also give the right content when read
            // through it; only the kind and the stored target tell the two apart.
            EXPECT_EQ (kindOf (at (testCase.link)), S_IFLNK);
            EXPECT_EQ (linkTarget (testCase.link), testCase.linkedTo);
        }
    }

    // The replaced file keeps its permissions; nothing else is left behind.
    struct stat info
    {
    };
    ASSERT_EQ (::stat (path ("file.ordo").c_str(), &info), 0);
    // The mask drops the file type bits: 0100640 & 0777 is 0640.
    EXPECT_EQ (info.st_mode & 0777, 0640u);
    // The outer link of the chain; the table row checks only the inner one.
    EXPECT_EQ (linkTarget ("chain.ordo"), "sub/relative.ordo");
    // Eight entries were set up and two came from the writes, new.ordo and made-by-the-write.ordo.
    // An eleventh would be a leftover.
    EXPECT_EQ (names(),
               juce::StringArray ({ "chain.ordo", "dangling.ordo", "file.ordo", "link.ordo", "linked.ordo",
                                    "made-by-the-write.ordo", "new.ordo", "sub", "sub/relative.ordo", "up.ordo" }));
}

TEST_F (SafeFileWriting, AFifoIsWrittenIntoAndStaysAFifo)
{
    ASSERT_EQ (::mkfifo (path ("pipe").c_str(), 0600), 0);
    link ("link-to-pipe", "pipe");

    for (const auto* name : { "pipe", "link-to-pipe" })
    {
        SCOPED_TRACE (name);
        // The reader sits on the pipe itself for both names and is made before the write, since a
        // FIFO needs a reader before data can go in. Each pass gets a new one.
        ordo::testing::FifoReader reader (at ("pipe"));

        const ordo::SafeFileWriter writer (at (name));
        EXPECT_EQ (writer.getTarget(), Target::stream);
        EXPECT_TRUE (writer.write (newText.toRawUTF8(), newText.getNumBytesAsUTF8()).wasOk());
        const auto& received = reader.wait();

        EXPECT_EQ (received.toString(), newText);
        EXPECT_EQ (kindOf (at ("pipe")), S_IFIFO);
    }

    EXPECT_EQ (kindOf (at ("link-to-pipe")), S_IFLNK);
}

TEST_F (SafeFileWriting, AnOpenDescriptorIsWrittenIntoAsItStands)
{
    // Where /dev/stdout leads: a link of /proc naming an open pipe
    // ("pipe:[1234]"), which is no path to make a file at.
    int ends[2];
    ASSERT_EQ (::pipe2 (ends, O_CLOEXEC), 0);

    // Both names lead to the write end of the same pipe. The second pass works only if the first
    // left that descriptor open.
    for (const auto& name : { "/dev/fd/" + juce::String (ends[1]), "/proc/self/fd/" + juce::String (ends[1]) })
    {
        SCOPED_TRACE (name);
        const ordo::SafeFileWriter writer { juce::File (name) };
        EXPECT_EQ (writer.getTarget(), Target::stream);
        EXPECT_TRUE (writer.write (newText.toRawUTF8(), newText.getNumBytesAsUTF8()).wasOk());

        // Zeroed and far larger than the 20 bytes written, so the text read below ends in a zero.
        // Those bytes also fit in the pipe's own buffer, so the write need not wait for this read.
        char buffer[256] {};
        EXPECT_EQ (::read (ends[0], buffer, sizeof (buffer)), (ssize_t) newText.getNumBytesAsUTF8());
        EXPECT_EQ (juce::String::fromUTF8 (buffer), newText);
    }

    ::close (ends[0]);
    ::close (ends[1]);
}

TEST_F (SafeFileWriting, AFullDeviceFailsTheWriteAndStaysADevice)
{
    if (kindOf (juce::File ("/dev/full")) != S_IFCHR)
        GTEST_SKIP() << "this system has no /dev/full";

    link ("full.ordo", "/dev/full");

    // The same device, once by its own path and once through a link.
    for (const auto& file : { juce::File ("/dev/full"), at ("full.ordo") })
    {
        SCOPED_TRACE (file.getFullPathName());
        const ordo::SafeFileWriter writer (file);
        EXPECT_EQ (writer.getTarget(), Target::stream);
        // Writing to /dev/full fails with ENOSPC, and the system's text for it must reach the
        // caller.
        EXPECT_EQ (writer.write (newText.toRawUTF8(), newText.getNumBytesAsUTF8()).getErrorMessage(),
                   "No space left on device");
        // A writer that replaced the path by a new file would leave a regular file here.
        EXPECT_EQ (kindOf (juce::File ("/dev/full")), S_IFCHR);
    }

    EXPECT_EQ (linkTarget ("full.ordo"), "/dev/full");
    EXPECT_EQ (names(), juce::StringArray ({ "full.ordo" }));
}

TEST_F (SafeFileWriting, FoldersAndSocketsAreRefusedAndLeftAlone)
{
    ASSERT_TRUE (at ("folder").createDirectory().wasOk());
    link ("link-to-folder", "folder");
    // Kept until the end of the test, so the socket is still bound when its kind is checked.
    const ordo::testing::ListeningSocket socket (at ("socket"));
    ASSERT_TRUE (socket.isListening());

    const std::tuple<const char*, Target, const char*> cases[] = {
        { "folder", Target::folder, "it is a folder" },
        { "link-to-folder", Target::folder, "it is a folder" },
        { "socket", Target::refused, "it is a socket" },
    };

    for (const auto& [name, target, why] : cases)
    {
        SCOPED_TRACE (name);
        const ordo::SafeFileWriter writer (at (name));
        EXPECT_EQ (writer.getTarget(), target);
        EXPECT_EQ (writer.getRefusal(), why);
        // A refused target gives the same reason whether the caller asks first or simply writes.
        EXPECT_EQ (write (at (name), newText).getErrorMessage(), why);
    }

    EXPECT_EQ (kindOf (at ("folder")), S_IFDIR);
    EXPECT_EQ (kindOf (at ("link-to-folder")), S_IFLNK);
    EXPECT_EQ (kindOf (at ("socket")), S_IFSOCK);
    EXPECT_EQ (names(), juce::StringArray ({ "folder", "link-to-folder", "socket" }));
}

TEST_F (SafeFileWriting, AFailedReplacementKeepsTheOldFileAndLeavesNothing)
{
    ASSERT_TRUE (at ("file.ordo").replaceWithText ("old"));

    // Below a regular file, nothing can be made.
    EXPECT_EQ (write (at ("file.ordo/x.ordo"), newText).getErrorMessage(), "Not a directory");

    // A link that goes round.
    link ("round", "round");
    // Following the link ends in ELOOP, so there is no final path to write to; the link itself
    // must remain.
    EXPECT_EQ (write (at ("round"), newText).getErrorMessage(), "Too many levels of symbolic links");

    EXPECT_EQ (at ("file.ordo").loadFileAsString(), "old");
    EXPECT_EQ (names(), juce::StringArray ({ "file.ordo", "round" }));
}

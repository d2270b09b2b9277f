#include "io/SettingsFileCheck.h"
#include "support/FifoGuard.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using Verdict = ordo::SettingsFileCheck::Verdict;

/** Settings packed as the framework packs them: "CPRP", then, through zlib,
    the count and each key and value ending in a zero byte. Without a count,
    the settings given are counted.
*/
juce::MemoryBlock packSettings (const juce::StringPairArray& settings, std::optional<int> count = {})
{
    juce::MemoryOutputStream out;
    out.write ("CPRP", 4);

    {
        juce::GZIPCompressorOutputStream zipped (out, 9);
        zipped.writeInt (count.value_or (settings.size()));

        for (int i = 0; i < settings.size(); ++i)
        {
            zipped.writeString (settings.getAllKeys()[i]);
            zipped.writeString (settings.getAllValues()[i]);
        }
    }

    return out.getMemoryBlock();
}

/** A small file that unpacks to 64 MiB, far past the limit: one setting
    whose value is that many letters.
*/
juce::MemoryBlock packedBomb()
{
    juce::MemoryOutputStream out;
    out.write ("CPRP", 4);

    {
        juce::GZIPCompressorOutputStream zipped (out, 1);
        zipped.writeInt (1);
        zipped.writeString ("other");

        juce::MemoryBlock chunk (1024 * 1024);
        chunk.fillWith ('a');

        for (int i = 0; i < 64; ++i)
            zipped.write (chunk.getData(), chunk.getSize());

        zipped.writeByte (0);
    }

    return out.getMemoryBlock();
}

/** What stands at the path itself, symbolic links not followed: S_IFIFO, S_IFDIR... */
mode_t typeOf (const juce::File& file)
{
    struct stat info
    {
    };
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

juce::StringPairArray twoSettings (const juce::String& modes)
{
    juce::StringPairArray settings;
    settings.set ("modes", modes);
    settings.set ("other", "kept");
    return settings;
}

class SettingsFileCheckTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    /** A settings file written by the framework itself, with "modes" and a
        second setting.
    */
    juce::MemoryBlock frameworkFile() const
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
        options.millisecondsBeforeSaving = -1;

        {
            juce::PropertiesFile settings (file, options);
            settings.setValue ("modes", "<modes current=\"mackie\"><map mode=\"mackie\"/></modes>");
            settings.setValue ("other", "kept");
            EXPECT_TRUE (settings.save());
        }

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        file.deleteFile();
        return bytes;
    }

    Verdict check (juce::String& message) const
    {
        ordo::SettingsFileCheck check (file, { "modes" });
        const auto verdict = check.run();
        message = check.getMessage();
        return verdict;
    }

    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;

        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    // Under the test process's own home folder: each test runs in a process of its own.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                  .getNonexistentChildFile ("ordo-check", {}, false);
    const juce::File file = folder.getChildFile ("MiraProX.conf");
    const juce::File aside = folder.getChildFile ("MiraProX.conf.bad");
};
} // namespace

TEST_F (SettingsFileCheckTest, NothingThereOrAWholeFileIsLeftForTheFramework)
{
    juce::String message;
    EXPECT_EQ (check (message), Verdict::noFile);
    EXPECT_EQ (message, "");
    EXPECT_TRUE (namesInFolder().isEmpty());

    // What the framework writes is what it is checked against; an older
    // ".bad" file stays as it is.
    const auto written = frameworkFile();
    ASSERT_TRUE (file.replaceWithData (written.getData(), written.getSize()));
    ASSERT_TRUE (aside.replaceWithText ("older"));

    EXPECT_EQ (check (message), Verdict::good);
    EXPECT_EQ (message, "");

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, written);
    EXPECT_EQ (aside.loadFileAsString(), "older");
}

TEST_F (SettingsFileCheckTest, AFileThatIsNoWholeSettingsFileIsMovedAsideWhole)
{
    const auto written = frameworkFile();

    juce::MemoryBlock random (4096);
    juce::Random numbers (12);
    numbers.fillBitsRandomly (random.getData(), random.getSize());

    // The last four bytes are the zlib check of the unpacked settings.
    auto damaged = written;
    damaged[damaged.getSize() - 1] = (char) (damaged[damaged.getSize() - 1] ^ 0x5a);

    // A whole file padded past the limit: what lies after the packed
    // settings is never looked at, so only the limit on the file refuses it.
    auto padded = written;
    padded.setSize ((size_t) ordo::SettingsFileCheck::sizeLimit + 1, true);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* reason;
    } rows[] = {
        { "random bytes", random, "it is not in the settings file format" },
        { "an empty file", {}, "it is not in the settings file format" },
        { "half a settings file", { written.getData(), written.getSize() / 2 }, "it ends early" },
        { "a damaged settings file", damaged, "it is damaged (incorrect data check)" },
        { "a count of three for two settings", packSettings (twoSettings ("<modes/>"), 3),
          "it ends in the middle of its settings" },
        // The framework would read nothing of these and lose the rest at its
        // next save.
        { "a negative count", packSettings (twoSettings ("<modes/>"), (int) 0x80000000),
          "its count of settings is negative (-2147483648)" },
        { "a count of one for two settings", packSettings (twoSettings ("<modes/>"), 1),
          "it holds more than its count of settings says (1)" },
        { "modes that are not XML", packSettings (twoSettings ("<modes><map></modes>")),
          "its setting \"modes\" cannot be read: " },
        { "a file that unpacks to 64 MiB", packedBomb(), "it unpacks to more than 8 MiB" },
        { "a file larger than the limit", padded, "the file is larger than " },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        {
            // Written as they are, also when there are none.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (row.bytes.isEmpty() || out.write (row.bytes.getData(), row.bytes.getSize()));
        }

        aside.deleteFile();

        juce::String message;
        EXPECT_EQ (check (message), Verdict::movedAside);
        EXPECT_TRUE (
            message.startsWith ("the settings file " + file.getFullPathName() + " cannot be used: " + row.reason))
            << message;
        EXPECT_TRUE (message.endsWith ("; it was moved to " + aside.getFullPathName() + " and a new one is written"))
            << message;

        EXPECT_FALSE (file.exists());
        juce::MemoryBlock kept;
        aside.loadFileAsData (kept);
        // Compared as text of bytes: the framework's comparison of empty
        // blocks hands a null pointer to memcmp.
        EXPECT_EQ (std::string (kept.begin(), kept.end()), std::string (row.bytes.begin(), row.bytes.end()));
    }
}

TEST_F (SettingsFileCheckTest, WhatIsNotARegularFileIsLeftAlone)
{
    juce::String message;
    const auto expect = [&] (const char* kind, mode_t type)
    {
        SCOPED_TRACE (kind);
        EXPECT_EQ (check (message), Verdict::leftAlone);
        EXPECT_EQ (message, "the settings file " + file.getFullPathName() + " is not a regular file (" + kind +
                                "); it was left alone and the settings were not saved");
        EXPECT_EQ (typeOf (file), type);
        EXPECT_FALSE (aside.exists());
    };

    {
        const ordo::testing::FifoGuard fifo (file);
        ASSERT_TRUE (fifo.wasMade());
        expect ("a pipe", S_IFIFO);
        EXPECT_EQ (fifo.getReadersReleased(), 0) << "the FIFO was opened";
    }
    ASSERT_TRUE (file.deleteFile());

    ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());
    expect ("a folder", S_IFDIR);
    EXPECT_TRUE (file.getChildFile ("inside").existsAsFile());
    ASSERT_TRUE (file.deleteRecursively());

    // A symbolic link is followed, as the framework's reading would.
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (file, false));
    expect ("a device", S_IFLNK);
    ASSERT_TRUE (file.deleteFile());

    const int server = socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (server, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    file.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    ASSERT_EQ (bind (server, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    expect ("a socket", S_IFSOCK);
    close (server);
}

TEST_F (SettingsFileCheckTest, EarlierFilesMovedAsideAreKept)
{
    // One bad start must not erase the evidence of another: each damaged
    // file takes the first free name, and only when all are taken does the
    // oldest make room.
    const auto names = ordo::SettingsFileCheck::asideNamesFor (file);
    ASSERT_EQ (names.size(), ordo::SettingsFileCheck::asideCopiesKept);
    EXPECT_EQ (names[0], aside);
    EXPECT_EQ (names[1], folder.getChildFile ("MiraProX.conf.bad.2"));
    EXPECT_EQ (names[4], folder.getChildFile ("MiraProX.conf.bad.5"));

    const auto damageNumber = [&] (int start)
    {
        ASSERT_TRUE (file.replaceWithText ("damaged " + juce::String (start)));
        // Their ages are the order of the starts.
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (2020, 0, 1 + start, 0, 0)));
        juce::String message;
        ASSERT_EQ (check (message), Verdict::movedAside);
    };

    for (int start = 1; start <= 5; ++start)
        damageNumber (start);

    for (int copy = 0; copy < 5; ++copy)
        EXPECT_EQ (names[copy].loadFileAsString(), "damaged " + juce::String (copy + 1));

    // The sixth takes the place of the oldest, the first start's.
    damageNumber (6);
    EXPECT_EQ (names[0].loadFileAsString(), "damaged 6");
    EXPECT_EQ (names[1].loadFileAsString(), "damaged 2");

    // A link at a name is taken as it stands: neither followed nor deleted.
    ASSERT_TRUE (names[2].deleteFile());
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.replaceWithText ("the user's"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (names[2], false));
    ASSERT_TRUE (elsewhere.setLastModificationTime (juce::Time (2000, 0, 1, 0, 0)));

    damageNumber (7);
    EXPECT_EQ (typeOf (names[2]), (mode_t) S_IFLNK);
    EXPECT_EQ (elsewhere.loadFileAsString(), "the user's");
    EXPECT_EQ (names[1].loadFileAsString(), "damaged 7") << "the oldest regular file made room";
}

TEST_F (SettingsFileCheckTest, AFileThatCannotBeMovedAsideIsLeftAlone)
{
    // Every name is taken by something that is no regular file, which is
    // never deleted.
    ASSERT_TRUE (file.replaceWithText ("not settings"));

    for (const auto& name : ordo::SettingsFileCheck::asideNamesFor (file))
        ASSERT_TRUE (name.getChildFile ("in the way").create().wasOk());

    juce::String message;
    EXPECT_EQ (check (message), Verdict::leftAlone);
    EXPECT_TRUE (message.startsWith ("the settings file " + file.getFullPathName() + " cannot be used: "));
    EXPECT_TRUE (message.contains ("; it could not be moved to " + aside.getFullPathName() + " ("));
    EXPECT_TRUE (message.endsWith ("), so it was left alone and the settings were not saved")) << message;
    EXPECT_EQ (file.loadFileAsString(), "not settings");

    for (const auto& name : ordo::SettingsFileCheck::asideNamesFor (file))
        EXPECT_TRUE (name.getChildFile ("in the way").existsAsFile());
}

TEST_F (SettingsFileCheckTest, AFileThatCannotBeReadIsMovedAsideWhole)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 000: an unreadable file cannot be made here";

    const auto written = frameworkFile();
    ASSERT_TRUE (file.replaceWithData (written.getData(), written.getSize()));
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    juce::String message;
    EXPECT_EQ (check (message), Verdict::movedAside);
    EXPECT_TRUE (message.startsWith ("the settings file " + file.getFullPathName() +
                                     " cannot be used: the file cannot be read ("))
        << message;

    EXPECT_FALSE (file.exists());
    ASSERT_EQ (chmod (aside.getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock kept;
    aside.loadFileAsData (kept);
    EXPECT_EQ (kept, written);
}

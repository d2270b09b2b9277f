#include "SettingsFileCheck.h"

#include "SafeXmlReader.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

namespace ordo
{
namespace
{
#if defined(_WIN32)
// Windows' names are UTF-16: the narrow calls would see them in the ANSI
// code page. It has no symbolic links that stat() would tell apart here.
using FileStatus = struct _stat64;

bool statusOf (const juce::File& file, FileStatus& info)
{
    return ::_wstat64 (file.getFullPathName().toWideCharPointer(), &info) == 0;
}

bool linkStatusOf (const juce::File& file, FileStatus& info)
{
    return statusOf (file, info);
}

timespec modifiedAt (const FileStatus& info)
{
    return { (time_t) info.st_mtime, 0 };
}

int removeFile (const juce::File& file)
{
    return ::_wremove (file.getFullPathName().toWideCharPointer());
}

int renameFile (const juce::File& from, const juce::File& to)
{
    return ::_wrename (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer());
}
#else
using FileStatus = struct stat;

bool statusOf (const juce::File& file, FileStatus& info)
{
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

bool linkStatusOf (const juce::File& file, FileStatus& info)
{
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

timespec modifiedAt (const FileStatus& info)
{
    return info.st_mtim;
}

int removeFile (const juce::File& file)
{
    return std::remove (file.getFullPathName().toRawUTF8());
}

int renameFile (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8());
}
#endif

/** What the framework writes first in a packed settings file. */
constexpr char packedMagic[] = { 'C', 'P', 'R', 'P' };

/** What stands at the path when it is not a regular file, from stat(), which
    follows symbolic links as the framework's reading would; the empty text
    for a regular file or nothing.
*/
juce::String kindOfSpecialFile (const juce::File& file)
{
    FileStatus info {};

    if (! statusOf (file, info) || S_ISREG (info.st_mode))
        return {};

    if (S_ISDIR (info.st_mode))
        return "a folder";

    if (S_ISFIFO (info.st_mode))
        return "a pipe";

#if defined(S_ISSOCK)
    if (S_ISSOCK (info.st_mode))
        return "a socket";
#endif

    if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))
        return "a device";

    return "a special file";
}

/** Unpacks a zlib stream, no further than the size limit: a small file that
    unpacks to gigabytes costs only the limit.
*/
juce::Result unpack (const void* packed, size_t size, juce::MemoryBlock& unpacked)
{
    z_stream stream {};

    if (inflateInit (&stream) != Z_OK)
        return juce::Result::fail ("it could not be unpacked");

    stream.next_in = static_cast<Bytef*> (const_cast<void*> (packed));
    stream.avail_in = (uInt) size;

    juce::MemoryOutputStream out (unpacked, false);
    std::array<Bytef, 32768> chunk;
    int status = Z_OK;
    bool tooLarge = false;

    while (status == Z_OK && ! tooLarge)
    {
        stream.next_out = chunk.data();
        stream.avail_out = (uInt) chunk.size();
        status = inflate (&stream, Z_NO_FLUSH);

        const auto produced = chunk.size() - stream.avail_out;
        tooLarge = (juce::int64) (out.getDataSize() + produced) > SettingsFileCheck::sizeLimit;

        if (! tooLarge)
            out.write (chunk.data(), produced);
    }

    const juce::String zlibMessage (stream.msg != nullptr ? stream.msg : "");
    inflateEnd (&stream);
    out.flush();

    if (tooLarge)
        return juce::Result::fail ("it unpacks to more than " +
                                   juce::String (SettingsFileCheck::sizeLimit / (1024 * 1024)) + " MiB");

    if (status == Z_STREAM_END)
        return juce::Result::ok();

    // Z_BUF_ERROR: the input ended before the stream did.
    if (status == Z_BUF_ERROR)
        return juce::Result::fail ("it ends early");

    return juce::Result::fail ("it is damaged" +
                               (zlibMessage.isNotEmpty() ? " (" + zlibMessage + ")" : juce::String()));
}
} // namespace

//==============================================================================
SettingsFileCheck::SettingsFileCheck (const juce::File& f, const juce::StringArray& keys)
    : file (f)
    , xmlKeys (keys)
{
}

juce::Array<juce::File> SettingsFileCheck::asideNamesFor (const juce::File& settingsFile)
{
    juce::Array<juce::File> names { settingsFile.getSiblingFile (settingsFile.getFileName() + ".bad") };

    for (int copy = 2; copy <= asideCopiesKept; ++copy)
        names.add (settingsFile.getSiblingFile (settingsFile.getFileName() + ".bad." + juce::String (copy)));

    return names;
}

juce::Result SettingsFileCheck::moveAside (const juce::File& settingsFile, juce::File& movedTo)
{
    const auto names = asideNamesFor (settingsFile);
    const auto fail = [] (int error) { return juce::Result::fail (juce::String (std::strerror (error))); };

    // lstat(), not stat(): a link standing at a name takes that name, and is
    // neither followed nor deleted.
    const auto standsAt = [] (const juce::File& name, FileStatus& info) { return linkStatusOf (name, info); };

    juce::File target;
    juce::File oldest;
    timespec oldestTime {};

    for (const auto& name : names)
    {
        FileStatus info {};

        if (! standsAt (name, info))
        {
            if (errno != ENOENT)
                return fail (errno);

            target = name;
            break;
        }

        const auto modified = modifiedAt (info);

        if (S_ISREG (info.st_mode) && (oldest == juce::File() || modified.tv_sec < oldestTime.tv_sec ||
                                       (modified.tv_sec == oldestTime.tv_sec && modified.tv_nsec < oldestTime.tv_nsec)))
        {
            oldest = name;
            oldestTime = modified;
        }
    }

    if (target == juce::File())
    {
        if (oldest == juce::File())
            return juce::Result::fail ("every name for it is taken by something that is not a regular file");

        if (removeFile (oldest) != 0)
            return fail (errno);

        target = oldest;
    }

    // The file keeps its bytes under its new name: a rename copies nothing.
    if (renameFile (settingsFile, target) != 0)
        return fail (errno);

    movedTo = target;
    return juce::Result::ok();
}

SettingsFileCheck::Verdict SettingsFileCheck::run()
{
    message.clear();
    const auto path = file.getFullPathName();

    if (const auto kind = kindOfSpecialFile (file); kind.isNotEmpty())
    {
        message = "the settings file " + path + " is not a regular file (" + kind +
                  "); it was left alone and the settings were not saved";
        return Verdict::leftAlone;
    }

    if (! file.exists())
        return Verdict::noFile;

    const auto contents = checkContents();

    if (contents.wasOk())
        return Verdict::good;

    // Whatever it holds, the file keeps its bytes under its new name.
    const auto why = "the settings file " + path + " cannot be used: " + contents.getErrorMessage();
    juce::File aside;

    if (const auto moved = moveAside (file, aside); moved.failed())
    {
        message = why + "; it could not be moved to " + asideNamesFor (file).getFirst().getFullPathName() + " (" +
                  moved.getErrorMessage() + "), so it was left alone and the settings were not saved";
        return Verdict::leftAlone;
    }

    message = why + "; it was moved to " + aside.getFullPathName() + " and a new one is written";
    return Verdict::movedAside;
}

juce::Result SettingsFileCheck::checkContents() const
{
    juce::MemoryBlock bytes;

    if (const auto read = readRegularFile (file, sizeLimit, bytes); read.failed())
        return read;

    if (bytes.getSize() < sizeof (packedMagic) || std::memcmp (bytes.getData(), packedMagic, sizeof (packedMagic)) != 0)
        return juce::Result::fail ("it is not in the settings file format");

    juce::MemoryBlock unpacked;
    const auto unpacking = unpack (static_cast<const char*> (bytes.getData()) + sizeof (packedMagic),
                                   bytes.getSize() - sizeof (packedMagic), unpacked);

    if (unpacking.failed())
        return unpacking;

    return checkSettings (unpacked);
}

juce::Result SettingsFileCheck::checkSettings (const juce::MemoryBlock& unpacked) const
{
    // The count of settings (32 bits, little-endian), then each setting's key
    // and value, each UTF-8 ending in a zero byte.
    const auto* bytes = static_cast<const char*> (unpacked.getData());
    const auto size = unpacked.getSize();
    const auto endsEarly = juce::Result::fail ("it ends in the middle of its settings");

    if (size < 4)
        return endsEarly;

    // The framework reads the count as a signed number and takes nothing
    // from a file whose count is negative: every setting in it would be lost.
    const auto count = (juce::int32) juce::ByteOrder::littleEndianInt (bytes);

    if (count < 0)
        return juce::Result::fail ("its count of settings is negative (" + juce::String (count) + ")");

    size_t position = 4;

    const auto nextText = [&] (juce::String& text)
    {
        const auto* end = static_cast<const char*> (std::memchr (bytes + position, 0, size - position));

        if (end == nullptr)
            return false;

        text = juce::String::fromUTF8 (bytes + position, (int) (end - (bytes + position)));
        position = (size_t) (end - bytes) + 1;
        return true;
    };

    for (int i = 0; i < count; ++i)
    {
        juce::String key, value;

        if (! nextText (key) || ! nextText (value))
            return endsEarly;

        if (xmlKeys.contains (key))
        {
            std::unique_ptr<juce::XmlElement> element;

            if (const auto parsed = parseXmlDocument (value, element); parsed.failed())
                return juce::Result::fail ("its setting \"" + key + "\" cannot be read: " + parsed.getErrorMessage());
        }
    }

    // Settings past the count would be dropped by the framework, and lost at
    // the next save.
    if (position != size)
        return juce::Result::fail ("it holds more than its count of settings says (" + juce::String (count) + ")");

    return juce::Result::ok();
}
} // namespace ordo

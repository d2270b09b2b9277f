#include "SettingsFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ordo
{
namespace
{
/** What the framework writes first in a packed settings file. */
constexpr auto packedMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

juce::Result failure (const juce::File& file, const juce::String& what, int error)
{
    return juce::Result::fail ("the settings file " + file.getFullPathName() + " could not be written (" + what + ": " +
                               juce::String (std::strerror (error)) + ")");
}

/** The file a link at the path leads to, through every link; the path itself
    when it is no link.
*/
juce::File finalTarget (juce::File file)
{
    for (int hops = 0; hops < 40 && file.isSymbolicLink(); ++hops)
        file = file.getLinkedTarget();

    return file;
}

bool writeAll (int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}
} // namespace

juce::MemoryBlock packSettings (const juce::StringPairArray& settings)
{
    juce::MemoryOutputStream out;
    out.writeInt (packedMagic);

    {
        juce::GZIPCompressorOutputStream packed (out, 9);
        packed.writeInt (settings.size());

        for (int i = 0; i < settings.size(); ++i)
        {
            packed.writeString (settings.getAllKeys()[i]);
            packed.writeString (settings.getAllValues()[i]);
        }
    }

    return out.getMemoryBlock();
}

juce::Result writeSettingsFile (const juce::File& file, const juce::StringPairArray& settings)
{
    const auto target = finalTarget (file);
    const auto folder = target.getParentDirectory();

    if (const auto made = folder.createDirectory(); made.failed())
        return juce::Result::fail ("the settings file " + file.getFullPathName() + " could not be written (" +
                                   made.getErrorMessage() + ")");

    const auto bytes = packSettings (settings);

    // Beside the file, so that the rename stays on one file system and is
    // one step.
    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".new-" +
                                                  juce::String::toHexString (juce::Random().nextInt64()));
    const auto temporaryPath = temporary.getFullPathName().toStdString();

    const int fd = ::open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return failure (file, "a new file in " + folder.getFullPathName(), errno);

    // A settings file shared by all users keeps the rights it was given.
    struct stat old
    {
    };

    if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && S_ISREG (old.st_mode))
        ::fchmod (fd, old.st_mode & 07777);

    const auto written = writeAll (fd, bytes.getData(), bytes.getSize()) && ::fsync (fd) == 0;
    const auto writeError = errno;

    if (::close (fd) != 0 || ! written)
    {
        const auto error = written ? errno : writeError;
        ::unlink (temporaryPath.c_str());
        return failure (file, "writing", error);
    }

    if (std::rename (temporaryPath.c_str(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto error = errno;
        ::unlink (temporaryPath.c_str());
        return failure (file, "replacing it", error);
    }

    // The rename itself reaches the disk with the folder.
    if (const int folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }

    return juce::Result::ok();
}
} // namespace ordo

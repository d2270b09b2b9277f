#include "SafeFileWriter.h"

#include "PlainDecimal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace ordo
{
namespace
{
/** The system's text for an error number; unlike strerror(), safe on any thread. */
juce::String reasonOf (int error)
{
    return juce::String (std::error_code (error, std::generic_category()).message());
}

juce::Result failure (int error)
{
    return juce::Result::fail (reasonOf (error));
}

#if ! defined(_WIN32)
std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

/** What the kernel's folder of a link really is ("/proc/1234/fd" for
    /dev/fd/1); empty when it cannot be found.
*/
std::string realFolderOf (const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath (folderOf (path).c_str(), resolved) != nullptr ? std::string (resolved) : std::string();
}

/** Why a thing that is neither a regular file nor a stream is not written. */
juce::String refusalOf (mode_t mode)
{
    if (S_ISDIR (mode))
        return "it is a folder";

    if (S_ISSOCK (mode))
        return "it is a socket";

    if (S_ISBLK (mode))
        return "it is a block device";

    return "it is not a file";
}

bool isStream (mode_t mode)
{
    return S_ISFIFO (mode) || S_ISCHR (mode);
}

#endif

juce::Result writeAll (int descriptor, const void* data, size_t size)
{
    auto* next = static_cast<const char*> (data);

    while (size > 0)
    {
#if defined(_WIN32)
        const auto written = ::_write (descriptor, next, (unsigned int) std::min (size, (size_t) INT_MAX));
#else
        const auto written = ::write (descriptor, next, size);
#endif

        if (written < 0 && errno == EINTR)
            continue;

        if (written < 0)
            return failure (errno);

        if (written == 0)
            return failure (EIO);

        next += written;
        size -= (size_t) written;
    }

    return juce::Result::ok();
}

#if ! defined(_WIN32)
/** The most links followed, as the kernel's own limit. */
constexpr int linkLimit = 40;
#endif
} // namespace

#if defined(_WIN32)
// Windows: a path holds nothing (a new file is made), a regular file
// (replaced whole, as on Linux) or a folder. Symbolic links and device
// names are refused until they are followed as on Linux.
SafeFileWriter::SafeFileWriter (const juce::File& destination)
    : finalPath (destination.getFullPathName().toStdString())
{
    const auto attributes = ::GetFileAttributesW (destination.getFullPathName().toWideCharPointer());

    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        target = Target::nothing;
    }
    else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        target = Target::folder;
        refusal = "it is a folder";
    }
    else if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
    {
        target = Target::refused;
        refusal = "it is a link or a device, which is not written on Windows";
    }
    else
    {
        target = Target::regularFile;
    }
}

juce::Result SafeFileWriter::write (const void* data, size_t size) const
{
    if (target == Target::nothing || target == Target::regularFile)
        return replaceFile (data, size);

    return juce::Result::fail (refusal);
}

juce::Result SafeFileWriter::replaceFile (const void* data, size_t size) const
{
    const juce::File destination (juce::String::fromUTF8 (finalPath.c_str()));
    juce::File temporary;
    int descriptor = -1;

    // Beside the file, so that the move stays on one volume.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        temporary = destination.getSiblingFile (
            "." + destination.getFileName() + "." +
            juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
        descriptor = ::_wopen (temporary.getFullPathName().toWideCharPointer(),
                               _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);

        if (descriptor < 0 && errno != EEXIST)
            return failure (errno);
    }

    if (descriptor < 0)
        return failure (EEXIST);

    const auto removeTemporary = [&] { ::_wremove (temporary.getFullPathName().toWideCharPointer()); };

    if (const auto written = writeAll (descriptor, data, size); written.failed())
    {
        ::_close (descriptor);
        removeTemporary();
        return written;
    }

    const auto notCommitted = ::_commit (descriptor) == 0 ? 0 : errno;
    const auto notClosed = ::_close (descriptor) == 0 ? 0 : errno;

    if (notCommitted != 0 || notClosed != 0)
    {
        removeTemporary();
        return failure (notCommitted != 0 ? notCommitted : notClosed);
    }

    // rename() cannot replace an existing file on Windows; this move does,
    // in one step, and reaches the disk before it returns.
    if (! ::MoveFileExW (temporary.getFullPathName().toWideCharPointer(),
                         destination.getFullPathName().toWideCharPointer(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        const auto error = (int) ::GetLastError();
        removeTemporary();
        return juce::Result::fail (juce::String (std::system_category().message (error)));
    }

    return juce::Result::ok();
}

juce::Result SafeFileWriter::writeThrough (const void*, size_t) const
{
    return juce::Result::fail (refusal);
}
#else

SafeFileWriter::SafeFileWriter (const juce::File& destination)
    : finalPath (destination.getFullPathName().toStdString())
{
    for (int links = 0;; ++links)
    {
        struct stat info
        {
        };

        // Nothing there (or a folder on the way that cannot be read): a new
        // file is made, and making it says what is wrong.
        if (::lstat (finalPath.c_str(), &info) != 0)
        {
            target = Target::nothing;
            return;
        }

        if (! S_ISLNK (info.st_mode))
        {
            if (S_ISREG (info.st_mode))
            {
                target = Target::regularFile;
                existingMode = (unsigned int) (info.st_mode & 0777);
                existingOwner = (unsigned int) info.st_uid;
                existingGroup = (unsigned int) info.st_gid;
            }
            else if (isStream (info.st_mode))
            {
                target = Target::stream;
            }
            else
            {
                refuse (info.st_mode);
            }

            return;
        }

        if (links == linkLimit)
        {
            target = Target::refused;
            refusal = reasonOf (ELOOP);
            return;
        }

        // The links of /proc (where /dev/stdout leads) name open files, not
        // paths: a pipe's is "pipe:[1234]". One of this process's own is
        // written into as it stands (appending where the shell said >>);
        // another's is opened as the kernel resolves it.
        const auto folder = realFolderOf (finalPath);

        if (juce::String (folder).startsWith ("/proc/"))
        {
            const auto ownFolder = "/proc/" + std::to_string (::getpid()) + "/fd";
            const auto name = juce::String (nameOf (finalPath));

            if (folder == ownFolder)
                ownDescriptor = readPlainDecimal (name, std::numeric_limits<int>::max()).value_or (-1);

            const auto looked = ownDescriptor >= 0 ? ::fstat (ownDescriptor, &info) : ::stat (finalPath.c_str(), &info);

            if (looked != 0)
            {
                target = Target::refused;
                refusal = reasonOf (errno);
            }
            else if (S_ISREG (info.st_mode) || isStream (info.st_mode) ||
                     (ownDescriptor >= 0 && S_ISSOCK (info.st_mode)))
            {
                target = Target::stream;
            }
            else
            {
                refuse (info.st_mode);
            }

            return;
        }

        char linked[PATH_MAX];
        const auto length = ::readlink (finalPath.c_str(), linked, sizeof (linked) - 1);

        if (length < 0)
        {
            target = Target::refused;
            refusal = reasonOf (errno);
            return;
        }

        const std::string next (linked, (size_t) length);
        finalPath = ! next.empty() && next.front() == '/' ? next : folderOf (finalPath) + "/" + next;
    }
}

void SafeFileWriter::refuse (unsigned int mode)
{
    target = S_ISDIR (mode) ? Target::folder : Target::refused;
    refusal = refusalOf ((mode_t) mode);
}

juce::Result SafeFileWriter::write (const void* data, size_t size) const
{
    switch (target)
    {
        case Target::nothing:
        case Target::regularFile: return replaceFile (data, size);
        case Target::stream: return writeThrough (data, size);
        case Target::folder:
        case Target::refused: break;
    }

    return juce::Result::fail (refusal);
}

juce::Result SafeFileWriter::replaceFile (const void* data, size_t size) const
{
    const auto folder = folderOf (finalPath);
    std::string temporary;
    int descriptor = -1;

    // Hidden, beside the file, so that the rename stays on one file system;
    // made with the usual permissions, which the umask trims.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        temporary = folder + "/." + nameOf (finalPath) + "." +
                    juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString() + ".tmp";
        descriptor = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);

        if (descriptor < 0 && errno != EEXIST)
            return failure (errno);
    }

    if (descriptor < 0)
        return failure (EEXIST);

    const auto abandon = [&] (int error)
    {
        ::close (descriptor);
        ::unlink (temporary.c_str());
        return failure (error);
    };

    if (target == Target::regularFile)
    {
        // Root rewriting a user's file leaves it the user's; anyone else
        // cannot, and keeps it as their own.
        if ((existingOwner != (unsigned int) ::geteuid() || existingGroup != (unsigned int) ::getegid()) &&
            ::fchown (descriptor, (uid_t) existingOwner, (gid_t) existingGroup) != 0)
        {
            // Not permitted: the new file is the writer's own.
        }

        if (::fchmod (descriptor, (mode_t) existingMode) != 0)
            return abandon (errno);
    }

    if (const auto written = writeAll (descriptor, data, size); written.failed())
    {
        ::close (descriptor);
        ::unlink (temporary.c_str());
        return written;
    }

    if (::fsync (descriptor) != 0)
        return abandon (errno);

    if (::close (descriptor) != 0)
    {
        const auto error = errno;
        ::unlink (temporary.c_str());
        return failure (error);
    }

    if (::rename (temporary.c_str(), finalPath.c_str()) != 0)
    {
        const auto error = errno;
        ::unlink (temporary.c_str());
        return failure (error);
    }

    // The rename itself reaches the disk with the folder.
    if (const auto folderDescriptor = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderDescriptor >= 0)
    {
        ::fsync (folderDescriptor);
        ::close (folderDescriptor);
    }

    return juce::Result::ok();
}

juce::Result SafeFileWriter::writeThrough (const void* data, size_t size) const
{
    if (ownDescriptor >= 0)
        return writeAll (ownDescriptor, data, size);

    // A FIFO waits here for its reader, as it does for a shell's redirection.
    // A regular file behind a link of /proc is another process's output:
    // added to, never cut short.
    const auto descriptor = ::open (finalPath.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);

    if (descriptor < 0)
        return failure (errno);

    struct stat info
    {
    };

    // What stood there was swapped for a regular file since it was looked
    // at: written into, it would keep the end of its old content.
    if (::fstat (descriptor, &info) != 0 ||
        (S_ISREG (info.st_mode) && ! juce::String (realFolderOf (finalPath)).startsWith ("/proc/")))
    {
        ::close (descriptor);
        return juce::Result::fail ("it changed while it was being written");
    }

    auto written = writeAll (descriptor, data, size);

    if (::close (descriptor) != 0 && written.wasOk())
        written = failure (errno);

    return written;
}
#endif
} // namespace ordo

#include "RuntimeFolder.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ordo
{
juce::File getRuntimeFolder (const juce::String& name, bool create)
{
    const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");
    const auto path = (runtime != nullptr && *runtime != 0) ? juce::String::fromUTF8 (runtime) + "/" + name
                                                            : "/tmp/" + name + "-" + juce::String ((int) ::getuid());

    struct stat info;

    // lstat, not stat: a link is refused, wherever it leads.
    if (::lstat (path.toRawUTF8(), &info) != 0)
    {
        if (! create || errno != ENOENT)
            return {};

        // mkdir takes the umask off 0700, and only ever takes bits off.
        if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return {};

        if (::lstat (path.toRawUTF8(), &info) != 0)
            return {};
    }

    if (! S_ISDIR (info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return {};

    return juce::File (path);
}
} // namespace ordo

#else

namespace ordo
{
// Elsewhere nothing of Ordo's needs such a folder.
juce::File getRuntimeFolder (const juce::String&, bool)
{
    return {};
}
} // namespace ordo

#endif

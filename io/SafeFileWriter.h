#pragma once

#include <juce_core/juce_core.h>

namespace ordo
{
/*  Writes the whole new content of a file the user named (a mapping file, a
    firmware image) without destroying whatever stands at that path.

    What the path leads to decides how, after following symbolic links to
    their final target (the link stays a link and leads to the new content; a
    link whose target is missing makes that target):

    - nothing, or a regular file: the bytes go into a temporary file in the
      same folder, flushed to the disk, then renamed over the path, so that a
      failed write leaves the old file as it was. A replaced file keeps its
      permission bits.
    - a FIFO, a character device (a terminal, /dev/null, /dev/full) or the
      process's own standard output (/dev/stdout): the bytes are written into
      it, as a shell's redirection would; the path stays what it was. A
      device that takes nothing (/dev/full) fails the write with its reason.
    - a folder, a socket, a block device: refused, with what it is.

    On Windows a new or regular file is replaced the same way (the move
    replaces the old file in one step); a folder is refused as above, and a
    symbolic link or a device is refused too, until they are followed and
    written into as here. Permission bits are not carried over there.

    Each writer is made, asked and used on one thread; any thread.
*/
class SafeFileWriter
{
public:
    enum class Target
    {
        nothing,     ///< no file there yet: one is made
        regularFile, ///< replaced whole, through a temporary file renamed over it
        stream,      ///< written into: a FIFO, a character device, standard output
        folder,      ///< not written: "it is a folder"
        refused      ///< not written: see getRefusal()
    };

    /** Looks at what the path leads to now. */
    explicit SafeFileWriter (const juce::File& destination);

    Target getTarget() const noexcept { return target; }

    /** Why nothing is written there ("it is a folder", "it is a socket"),
        starting in lower case; empty unless the target is a folder or
        refused.
    */
    const juce::String& getRefusal() const noexcept { return refusal; }

    /** Writes all of the bytes as the target asks. A failure's message is
        the reason alone ("No space left on device", "it is a folder"),
        for the caller to put after its own words and the path.
    */
    juce::Result write (const void* data, size_t size) const;

    SafeFileWriter (const SafeFileWriter&) = delete;
    SafeFileWriter& operator= (const SafeFileWriter&) = delete;

private:
    void refuse (unsigned int mode);
    juce::Result replaceFile (const void* data, size_t size) const;
    juce::Result writeThrough (const void* data, size_t size) const;

    Target target = Target::nothing;
    juce::String refusal;

    /** The path at the end of the symbolic links; for a stream, the path to open. */
    std::string finalPath;

    /** A descriptor of this process to write into (a link such as
        /dev/stdout leads to one), or -1.
    */
    int ownDescriptor = -1;

    /** The permission bits and owner of the regular file being replaced. */
    unsigned int existingMode = 0;
    unsigned int existingOwner = 0, existingGroup = 0;
};
} // namespace ordo

/*
 * Packs settings into one memory block and passes that block whole to SafeFileWriter. The folder
 * is made first and the target looked at next, so packing starts only when there is somewhere to
 * write. A failed step ends the write at once, with its reason wrapped in a message naming the
 * file.
 */
#include "SettingsFileWriter.h"

#include "SafeFileWriter.h"

namespace ordo
{
namespace
{
/** What the framework writes first in a packed settings file. */
constexpr auto packedMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');
} // namespace

juce::MemoryBlock packSettings (const juce::StringPairArray& settings)
{
    juce::MemoryOutputStream out;
    // The marker goes straight to out, uncompressed, ahead of the packed part.
    out.writeInt (packedMagic);

    {
        // The inner block has to close before out is read: the compressor's destructor writes the
        // last of its data there. Packed are the count, then each key followed by its value.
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
    const auto failure = [&file] (const juce::String& why) {
        return juce::Result::fail ("the settings file " + file.getFullPathName() + " could not be written (" + why +
                                   ")");
    };

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return failure (made.getErrorMessage());

    const SafeFileWriter writer (file);
    const auto target = writer.getTarget();

    // Settings are replaced whole, never poured into a pipe or a device.
    if (target != SafeFileWriter::Target::nothing && target != SafeFileWriter::Target::regularFile)
        return failure (target == SafeFileWriter::Target::stream ? juce::String ("it is not a regular file")
                                                                 : writer.getRefusal());

    const auto bytes = packSettings (settings);

    if (const auto written = writer.write (bytes.getData(), bytes.getSize()); written.failed())
        return failure (written.getErrorMessage());

    return juce::Result::ok();
}
} // namespace ordo

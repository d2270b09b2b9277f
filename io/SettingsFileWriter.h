#pragma once

#include <juce_core/juce_core.h>

namespace ordo
{
/*  Writes a settings file in the framework's packed format (what its
    PropertiesFile writes as storeAsCompressedBinary, and reads back), so
    that the file is never half written: through SafeFileWriter, the
    settings go to a new file in the same folder, which is flushed to the
    disk and then renamed over the old one. A run that ends at any moment
    leaves either the old settings or the new ones.

    A symbolic link to the settings file stays a link: its target is
    replaced. Whatever else stands at the path (a folder, a pipe, a device)
    is neither replaced nor written into.

    Called on any thread; keeps no state.
*/

/** The settings, packed as the framework packs them. */
juce::MemoryBlock packSettings (const juce::StringPairArray& settings);

/** Writes the settings to the file (creating its folder), as above. Fails,
    naming the file and the system's reason, when it cannot; the old file
    is then as it was.
*/
juce::Result writeSettingsFile (const juce::File& file, const juce::StringPairArray& settings);
} // namespace ordo

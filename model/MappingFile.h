#pragma once

#include <juce_data_structures/juce_data_structures.h>

/*  Mapping files (*.ordo): one mapping document as XML, with an XML
    declaration (version 1.0, UTF-8), no document type, two spaces of indent
    per level and lines wrapped at 60 characters. Elements and attributes are
    the document's node types and properties in the order the document holds
    them.
*/

/** The file name pattern offered by the file choosers. */
inline constexpr const char* mappingFilePattern = "*.ordo";

/** Writes a mapping document to a file. The file is written through a
    temporary file, so an existing file keeps its old content when writing
    fails. Fails with "Could not save current mapping to disk" when the
    document cannot be turned into XML, and with "Failed to write mapping
    file" when the file cannot be written.
*/
juce::Result writeMappingFile (const juce::ValueTree& map, const juce::File& file);

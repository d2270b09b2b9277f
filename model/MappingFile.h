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

/** The extension Save File gives a name typed without one. */
inline constexpr const char* mappingFileExtension = ".ordo";

/** Writes a mapping document to a file, as ordo::SafeFileWriter writes: a
    regular file is replaced through a temporary file, so it keeps its old
    content when writing fails; a symbolic link stays a link to the new
    content; a FIFO or a device is written into; a folder or a socket is
    refused. Fails with "Could not save current mapping to disk" when the
    document cannot be turned into XML, and with "Failed to write mapping
    file" when the file cannot be written, the reason added in parentheses
    when something other than a file stands in the way ("Failed to write
    mapping file (it is a socket)").
*/
juce::Result writeMappingFile (const juce::ValueTree& map, const juce::File& file);

/** Reads a mapping document from a file's XML, checked and written afresh.

    Refuses, with a message that starts "Could not load mapping data" and
    names the control, a file that is not a complete mapping of one of the
    four modes: a mode the unit has no tables for, not 108 controls, an id
    that is not a plain decimal integer 1-108 or appears twice, a kind that is
    not the one the id implies, a type the control cannot send (a button
    sends note, cc or program, every other control cc or pitch), a channel
    outside 1-16, a value outside 0-127, a control defined again outside the
    controls list (beside it, in another element or inside an entry), or, in
    the three preset modes, a message other than the one that mode always
    has.

    The document has "mode" and "name" in that order, naming the same mode (a
    file without a usable mode is a "mackie" mapping); its controls in id
    order with id, kind, type, chan and value, numbers held as numbers and the
    type as its key text (an empty type is a note); then the file's further
    attributes and elements.
*/
juce::Result readMappingDocument (const juce::XmlElement& xml, juce::ValueTree& map);

/** The same from the bytes of a file. Refuses, with "Could not load mapping
    data: " and the reason, what is not strict UTF-8 (or UTF-16 with a byte
    order mark) or not one well-formed XML document (with the line and
    column), an empty file, a document type or entity definition, and
    elements nested deeper than any mapping.
*/
juce::Result readMappingData (const juce::MemoryBlock& bytes, juce::ValueTree& map);

/** The same from a file, read only when it is a regular file of at most
    1 MiB (a pipe, a device or a folder is refused at once, without reading).
*/
juce::Result readMappingFile (const juce::File& file, juce::ValueTree& map);

#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  Reading documents that come from outside: mapping files, catalogue
    documents from a firmware server, the settings file. Each reader here
    refuses, with a reason a user can act on, what the framework's own
    readers would hang on, crash on or act on: special files (a FIFO, a
    device, a folder), files larger than any real document, elements nested
    deeper than any real document (the framework's parser recurses once per
    level), document types and entity definitions (which the framework would
    resolve from local files), text that is not strictly UTF-8 or UTF-16
    (which the framework's text classes would read as other characters, or
    past its end), and anything but one well-formed document.

    Every function here is called on any thread; none keeps state.
*/
namespace ordo
{
/** The largest mapping file or catalogue document read: far above any real
    one (a mapping file is about 10 KiB).
*/
inline constexpr juce::int64 outsideDocumentSizeLimit = 1024 * 1024;

/** The deepest nesting of elements read: a mapping file has three levels, a
    catalogue two.
*/
inline constexpr int outsideDocumentDepthLimit = 16;

/** Reads a whole file into memory, refusing what is not a regular file
    (after following symbolic links) without blocking on it, and a file of
    more than maxBytes. The messages start in lower case and name the
    reason, not the file: "the file does not exist", "the file is a folder",
    "the file is a pipe (FIFO), not a regular file" (or a device, or a
    socket), "the file cannot be read (Permission denied)", "the file is
    larger than 1 MiB".
*/
juce::Result readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& contents);

/** Checks that text is one well-formed XML document within the depth limit
    (without a document type or entity definitions, with only the predefined
    and numeric character references), then parses it with the framework's
    parser. The bytes the text holds are checked first to be strict UTF-8
    with at most one byte order mark, at the start (checkUtf8Text() in
    OutsideText.h), as a text made from outside bytes may hold anything. A
    refusal says why, with the line and column where it was seen, for
    example "the file is not XML (line 3, column 7: "<" in an attribute
    value)", "the file is not UTF-8 (line 1, column 1: a second byte order
    mark)" or "the elements are nested deeper than 16 levels (line 17,
    column 33)".
*/
juce::Result parseXmlDocument (const juce::String& text,
                               std::unique_ptr<juce::XmlElement>& element,
                               int maxDepth = outsideDocumentDepthLimit);

/** The same for bytes: strict UTF-8, or UTF-16 with a byte order mark and
    its surrogates paired (decodeOutsideText() in OutsideText.h); "the file
    is empty" for no bytes or only white space.
*/
juce::Result parseXmlDocument (const juce::MemoryBlock& bytes,
                               std::unique_ptr<juce::XmlElement>& element,
                               int maxDepth = outsideDocumentDepthLimit);

/** readRegularFile(), then parseXmlDocument(). */
juce::Result readXmlFile (const juce::File& file,
                          std::unique_ptr<juce::XmlElement>& element,
                          juce::int64 maxBytes = outsideDocumentSizeLimit,
                          int maxDepth = outsideDocumentDepthLimit);
} // namespace ordo

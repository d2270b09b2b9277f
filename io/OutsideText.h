#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/*  Text that comes from outside (mapping files, catalogue documents, the
    settings file's mappings) checked byte by byte before anything reads it
    as text. The framework's text classes take any byte for UTF-8: an
    overlong form decodes to another character than the one the bytes show
    (C0 80 is a NUL that ends the text early, C0 B5 a "5"), and a sequence
    cut short is stepped over past the end of its buffer. So only strictly
    well-formed text gets through: UTF-8 with no overlong form, no
    surrogate, nothing above U+10FFFF, no sequence cut short and no stray
    continuation byte, at most one byte order mark, at the very start, and no
    NUL; or UTF-16 with a byte order mark, its surrogates paired.

    A refusal names the line and column, counted in characters after the
    byte order mark as the XML check counts them, for example "the file is
    not UTF-8 (line 3, column 7: an overlong encoding (C0 80))" or "the file
    is not XML (line 1, column 5: a NUL character)".

    Every function here is called on any thread; none keeps state.
*/
namespace ordo
{
/** Checks that bytes are strictly well-formed UTF-8 as above: ok, or why
    not and where.
*/
juce::Result checkUtf8Text (const char* data, size_t size);

/** The bytes of an outside document as text, without its byte order mark:
    UTF-8 checked by checkUtf8Text(), or UTF-16 (either byte order) when the
    bytes start with its byte order mark, refused with the line and column
    for an unpaired surrogate ("the file is not UTF-16 (line 2, column 4: an
    unpaired surrogate (D800))"), a second byte order mark, a NUL or a last
    character cut short. text is set only when the bytes are accepted.
*/
juce::Result decodeOutsideText (const juce::MemoryBlock& bytes, juce::String& text);
} // namespace ordo

/*
 * Turns the raw bytes of an outside document into a string, or refuses them with the place and the
 * reason. decodeOutsideText() chooses the path by the first two bytes: a UTF-16 mark leads to
 * decodeUtf16(), which checks and decodes in one pass, and anything else must pass checkUtf8Text()
 * before the framework converts it. Both passes move a TextPosition on only after a character is
 * accepted, so a refusal names the character that failed. The caller's text is assigned last,
 * after every check.
 */
#include "OutsideText.h"

#include "HexText.h"

#include <vector>

namespace ordo
{
namespace
{
constexpr juce::juce_wchar byteOrderMark = 0xFEFF;

/** Where the reading stands, in the terms of the XML check's messages: a
    new line after each line feed, a column per character.
*/
class TextPosition
{
public:
    // Takes one whole character, not a byte or a UTF-16 unit. In a CR LF pair the CR counts as a
    // column and the LF starts the new line.
    void step (juce::juce_wchar c) noexcept
    {
        if (c == '\n')
        {
            ++line;
            column = 1;
        }
        else
        {
            ++column;
        }
    }

    /** "the file is not <encoding> (line L, column C: what)". */
    juce::Result refuse (const char* encoding, const juce::String& what) const
    {
        return juce::Result::fail ("the file is not " + juce::String (encoding) + " (" + where() + ": " + what + ")");
    }

    juce::String where() const { return "line " + juce::String (line) + ", column " + juce::String (column); }

    // True only until the first step(), since each step raises the line or the column.
    bool atStart() const noexcept { return line == 1 && column == 1; }

private:
    int line = 1;
    int column = 1;
};

/** The byte at start and the continuation bytes that follow it (three at
    most), as the message shows them: "E2 82".
*/
juce::String sequenceText (const unsigned char* bytes, size_t size, size_t start)
{
    juce::StringArray shown { hexValue (bytes[start], 2) };

    // The size test comes before the read, so a sequence at the end of the buffer shows just the
    // bytes that are there.
    for (size_t i = start + 1; i < size && i < start + 4 && (bytes[i] & 0xC0) == 0x80; ++i)
        shown.add (hexValue (bytes[i], 2));

    return shown.joinIntoString (" ");
}

/** The second byte of a sequence is the one that tells an overlong form, a
    surrogate or a character above U+10FFFF (the lead bytes E0, ED, F0 and
    F4 narrow its range); every other continuation byte is 80 to BF.
*/
struct LeadByte
{
    int length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    // Null where that side keeps the full bound of 80 or BF: checkUtf8Text() has refused bytes
    // outside that range before it compares, so a null message is never used.
    const char* belowSecond = nullptr;
    const char* aboveSecond = nullptr;
};

// Length 0 means that no multi-byte sequence starts here. ASCII gets it too, so the caller must
// deal with bytes below 80 first.
LeadByte leadByte (unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return { 2 };
    // E0 9F BF would be U+07FF, which fits in two bytes; E0 A0 80 is U+0800, the first that needs
    // three.
    if (lead == 0xE0)
        return { 3, 0xA0, 0xBF, "an overlong encoding", nullptr };
    // ED A0 80 would be D800, the first surrogate.
    if (lead == 0xED)
        return { 3, 0x80, 0x9F, nullptr, "a surrogate, which UTF-8 never encodes" };
    if (lead >= 0xE1 && lead <= 0xEF)
        return { 3 };
    if (lead == 0xF0)
        return { 4, 0x90, 0xBF, "an overlong encoding", nullptr };
    if (lead >= 0xF1 && lead <= 0xF3)
        return { 4 };
    // F4 8F BF BF is U+10FFFF; a second byte of 90 would already give 110000.
    if (lead == 0xF4)
        return { 4, 0x80, 0x8F, nullptr, "a character above U+10FFFF" };
    return {};
}

/** Why a byte starts no character: an empty text for a byte that does. */
juce::String whyNoLeadByte (unsigned char lead)
{
    if (lead >= 0x80 && lead <= 0xBF)
        return "a continuation byte that continues no character";
    // Even the largest, C1 BF, would be only 7F, which is a single ASCII byte.
    if (lead == 0xC0 || lead == 0xC1)
        return "an overlong encoding";
    if (lead >= 0xF5 && lead <= 0xF7)
        return "a character above U+10FFFF";
    if (lead >= 0xF8)
        return "a byte that UTF-8 never uses";
    return {};
}

// Names XML and not the encoding, because a NUL is well-formed in UTF-8 and UTF-16 alike.
juce::Result refuseNul (const TextPosition& position)
{
    return position.refuse ("XML", "a NUL character");
}

juce::Result refuseByteOrderMark (const char* encoding, const TextPosition& position, bool hadMark)
{
    return position.refuse (encoding, hadMark && position.atStart() ? "a second byte order mark"
                                                                    : "a byte order mark after the start of the file");
}

// The caller has already found the two-byte mark, so size is at least 2 and bigEndian matches it.
juce::Result decodeUtf16 (const unsigned char* bytes, size_t size, bool bigEndian, juce::String& text)
{
    const auto unitAt = [&] (size_t i)
    {
        return bigEndian ? (juce::uint32) ((bytes[i] << 8) | bytes[i + 1])
                         : (juce::uint32) ((bytes[i + 1] << 8) | bytes[i]);
    };

    std::vector<juce::juce_wchar> characters;
    characters.reserve (size / 2 + 1);
    TextPosition position;

    for (size_t i = 2; i < size;)
    {
        if (i + 1 >= size)
            return position.refuse ("UTF-16", "a character cut short by the end of the file");

        auto c = (juce::juce_wchar) unitAt (i);
        i += 2;

        // The size test guards both reads of the second unit. D83D DE00 gives 10000 + (3D << 10) +
        // 200 = 1F600. A high surrogate without its partner, or a low one alone, falls to the
        // refusal below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && unitAt (i) >= 0xDC00 && unitAt (i) <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (juce::juce_wchar) (unitAt (i) - 0xDC00);
            i += 2;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            return position.refuse ("UTF-16", "an unpaired surrogate (" + hexValue ((juce::uint32) c, 4) + ")");
        }

        if (c == 0)
            return refuseNul (position);

        if (c == byteOrderMark)
            return refuseByteOrderMark ("UTF-16", position, true);

        characters.push_back (c);
        position.step (c);
    }

    // The string is built from a pointer that reads up to a zero, which is also why a NUL within
    // the text had to be refused.
    characters.push_back (0);
    text = juce::String (juce::CharPointer_UTF32 (characters.data()));
    return juce::Result::ok();
}
} // namespace

//==============================================================================
juce::Result checkUtf8Text (const char* data, size_t size)
{
    // Unsigned, since a plain char may be negative and would then pass as ASCII below.
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    const bool hadMark = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    TextPosition position;

    for (size_t i = hadMark ? 3 : 0; i < size;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            if (lead == 0)
                return refuseNul (position);

            position.step (lead);
            ++i;
            continue;
        }

        const auto sequence = leadByte (lead);

        if (sequence.length == 0)
            return position.refuse ("UTF-8", whyNoLeadByte (lead) + " (" + sequenceText (bytes, size, i) + ")");

        // Keeps the payload bits of the lead byte: the mask is 1F, 0F or 07 for a length of 2, 3
        // or 4. EF BB BF builds up as F, 3FB, FEFF.
        auto c = (juce::juce_wchar) (lead & (0xFF >> (sequence.length + 1)));

        for (int k = 1; k < sequence.length; ++k)
        {
            const auto shown = " (" + sequenceText (bytes, size, i) + ")";

            // Must come before the range tests below: it keeps the read inside the buffer and
            // leaves them only bytes from 80 to BF.
            if (i + (size_t) k >= size || (bytes[i + (size_t) k] & 0xC0) != 0x80)
                return position.refuse ("UTF-8", "a sequence cut short" + shown);

            const auto next = bytes[i + (size_t) k];

            if (k == 1 && next < sequence.secondLow)
                return position.refuse ("UTF-8", sequence.belowSecond + shown);

            if (k == 1 && next > sequence.secondHigh)
                return position.refuse ("UTF-8", sequence.aboveSecond + shown);

            c = (c << 6) | (juce::juce_wchar) (next & 0x3F);
        }

        if (c == byteOrderMark)
            return refuseByteOrderMark ("UTF-8", position, hadMark);

        position.step (c);
        i += (size_t) sequence.length;
    }

    return juce::Result::ok();
}

juce::Result decodeOutsideText (const juce::MemoryBlock& bytes, juce::String& text)
{
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    const auto size = bytes.getSize();

    // Neither FE nor FF occurs in well-formed UTF-8, so this test never takes a valid UTF-8
    // document for UTF-16.
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)))
        return decodeUtf16 (data, size, data[0] == 0xFE, text);

    const auto* chars = static_cast<const char*> (bytes.getData());

    if (const auto checked = checkUtf8Text (chars, size); checked.failed())
        return checked;

    // The check accepts a leading mark but does not remove it, so it is skipped here; a document
    // of the mark alone gives an empty text.
    const size_t mark = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    text = size > mark ? juce::String::fromUTF8 (chars + mark, (int) (size - mark)) : juce::String();
    return juce::Result::ok();
}
} // namespace ordo

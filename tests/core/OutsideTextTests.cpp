#include "io/OutsideText.h"

#include <gtest/gtest.h>

#include <vector>

/*  What reaches the readers as text: strictly well-formed UTF-8 (or UTF-16
    with a byte order mark), checked against the table of well-formed byte
    sequences every decoder of the encoding follows, and every other byte
    refused with where and why.
*/
namespace
{
using Bytes = std::vector<unsigned char>;

/** One row of the table of well-formed UTF-8 byte sequences: the code
    points it covers and, for each byte of the sequence, its lowest and
    highest value.
*/
struct Row
{
    juce::juce_wchar first, last;
    std::vector<std::pair<unsigned char, unsigned char>> bytes;
};

const std::vector<Row> wellFormed = {
    { 0x0000, 0x007F, { { 0x00, 0x7F } } },
    { 0x0080, 0x07FF, { { 0xC2, 0xDF }, { 0x80, 0xBF } } },
    { 0x0800, 0x0FFF, { { 0xE0, 0xE0 }, { 0xA0, 0xBF }, { 0x80, 0xBF } } },
    { 0x1000, 0xCFFF, { { 0xE1, 0xEC }, { 0x80, 0xBF }, { 0x80, 0xBF } } },
    { 0xD000, 0xD7FF, { { 0xED, 0xED }, { 0x80, 0x9F }, { 0x80, 0xBF } } },
    { 0xE000, 0xFFFF, { { 0xEE, 0xEF }, { 0x80, 0xBF }, { 0x80, 0xBF } } },
    { 0x10000, 0x3FFFF, { { 0xF0, 0xF0 }, { 0x90, 0xBF }, { 0x80, 0xBF }, { 0x80, 0xBF } } },
    { 0x40000, 0xFFFFF, { { 0xF1, 0xF3 }, { 0x80, 0xBF }, { 0x80, 0xBF }, { 0x80, 0xBF } } },
    { 0x100000, 0x10FFFF, { { 0xF4, 0xF4 }, { 0x80, 0x8F }, { 0x80, 0xBF }, { 0x80, 0xBF } } },
};

/** Whether the table has a row that the whole sequence fits: the answer the
    check must give, worked out from the table alone.
*/
bool tableAccepts (const Bytes& sequence)
{
    for (const auto& row : wellFormed)
    {
        if (row.bytes.size() != sequence.size())
            continue;

        bool fits = true;
        for (size_t i = 0; i < sequence.size(); ++i)
            fits = fits && sequence[i] >= row.bytes[i].first && sequence[i] <= row.bytes[i].second;

        if (fits)
            return true;
    }

    return false;
}

juce::String hex (const Bytes& bytes)
{
    return juce::String::toHexString (bytes.data(), (int) bytes.size());
}

juce::Result check (const Bytes& bytes)
{
    return ordo::checkUtf8Text (reinterpret_cast<const char*> (bytes.data()), bytes.size());
}

juce::Result decode (const Bytes& bytes, juce::String& text)
{
    return ordo::decodeOutsideText (juce::MemoryBlock (bytes.data(), bytes.size()), text);
}
} // namespace

TEST (OutsideText, EveryBoundaryOfTheTableOfWellFormedUtf8)
{
    for (const auto& row : wellFormed)
    {
        Bytes lowest, highest;
        for (const auto& [low, high] : row.bytes)
        {
            lowest.push_back (low);
            highest.push_back (high);
        }

        // The first and the last character of the row, read as themselves.
        for (const auto& [sequence, character] : { std::pair { lowest, row.first }, std::pair { highest, row.last } })
        {
            SCOPED_TRACE (hex (sequence));

            if (character == 0)
            {
                // Well-formed, but no document of ours holds a NUL: it would
                // end the text early.
                EXPECT_EQ (check (sequence).getErrorMessage(),
                           "the file is not XML (line 1, column 1: a NUL character)");
                continue;
            }

            EXPECT_TRUE (check (sequence).wasOk()) << check (sequence).getErrorMessage();
            juce::String text;
            ASSERT_TRUE (decode (sequence, text).wasOk());
            ASSERT_EQ (text.length(), 1);
            EXPECT_EQ ((juce::uint32) text[0], (juce::uint32) character);
        }

        // Each byte at its lowest and highest value, the others at theirs,
        // is accepted; one step outside either end is refused, unless the
        // table has another row for the sequence so made.
        for (size_t position = 0; position < row.bytes.size(); ++position)
        {
            const auto [low, high] = row.bytes[position];

            for (const auto& base : { lowest, highest })
            {
                for (const int value : { (int) low, (int) high, (int) low - 1, (int) high + 1 })
                {
                    if (value < 0 || value > 0xFF)
                        continue;

                    auto sequence = base;
                    sequence[position] = (unsigned char) value;

                    if (sequence == Bytes { 0x00 })
                        continue;

                    SCOPED_TRACE (hex (sequence));
                    const auto result = check (sequence);
                    EXPECT_EQ (result.wasOk(), tableAccepts (sequence)) << result.getErrorMessage();

                    // (DF A0 80 is a whole character, then a stray byte.)
                    if (result.failed())
                    {
                        EXPECT_TRUE (result.getErrorMessage().startsWith ("the file is not UTF-8 (line 1, column "))
                            << result.getErrorMessage();
                    }
                }
            }
        }

        // A sequence that the end of the text cuts short.
        for (size_t length = 1; length < lowest.size(); ++length)
        {
            const Bytes cut (lowest.begin(), lowest.begin() + (long) length);
            SCOPED_TRACE (hex (cut));
            EXPECT_TRUE (check (cut).getErrorMessage().startsWith (
                "the file is not UTF-8 (line 1, column 1: a sequence cut short ("))
                << check (cut).getErrorMessage();
        }
    }
}

TEST (OutsideText, RefusalsSayWhereAndWhy)
{
    const std::pair<Bytes, const char*> cases[] = {
        { { 0xC0, 0x80 }, "the file is not UTF-8 (line 1, column 1: an overlong encoding (C0 80))" },
        { { 0xC1, 0xBF }, "the file is not UTF-8 (line 1, column 1: an overlong encoding (C1 BF))" },
        { { '<', 0xC0, 0xB5, '>' }, "the file is not UTF-8 (line 1, column 2: an overlong encoding (C0 B5))" },
        { { 0xE0, 0x9F, 0x80 }, "the file is not UTF-8 (line 1, column 1: an overlong encoding (E0 9F 80))" },
        { { 0xF0, 0x8F, 0xBF, 0xBF }, "the file is not UTF-8 (line 1, column 1: an overlong encoding (F0 8F BF BF))" },
        { { 0xED, 0xA0, 0x80 },
          "the file is not UTF-8 (line 1, column 1: a surrogate, which UTF-8 never encodes (ED A0 80))" },
        { { 0xED, 0xBF, 0xBF },
          "the file is not UTF-8 (line 1, column 1: a surrogate, which UTF-8 never encodes (ED BF BF))" },
        { { 0xF4, 0x90, 0x80, 0x80 },
          "the file is not UTF-8 (line 1, column 1: a character above U+10FFFF (F4 90 80 80))" },
        { { 0xF5, 0x80, 0x80, 0x80 },
          "the file is not UTF-8 (line 1, column 1: a character above U+10FFFF (F5 80 80 80))" },
        { { 0xFF }, "the file is not UTF-8 (line 1, column 1: a byte that UTF-8 never uses (FF))" },
        { { 0x80 }, "the file is not UTF-8 (line 1, column 1: a continuation byte that continues no character (80))" },
        { { 'a', 0xC3, 0xA9, 0xBF },
          "the file is not UTF-8 (line 1, column 3: a continuation byte that continues no character (BF))" },
        { { 0xC2 }, "the file is not UTF-8 (line 1, column 1: a sequence cut short (C2))" },
        { { 'a', '\n', 'b', 0xE2, 0x82, '"' },
          "the file is not UTF-8 (line 2, column 2: a sequence cut short (E2 82))" },
        { { 0xF0, 0x9F, 0x8E }, "the file is not UTF-8 (line 1, column 1: a sequence cut short (F0 9F 8E))" },
        { { 'a', 0x00, 'b' }, "the file is not XML (line 1, column 2: a NUL character)" },
        // A byte order mark only at the very start, and only one.
        { { 0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, '<' },
          "the file is not UTF-8 (line 1, column 1: a second byte order mark)" },
        { { 'a', 0xEF, 0xBB, 0xBF },
          "the file is not UTF-8 (line 1, column 2: a byte order mark after the start of the file)" },
        // Columns count characters after the byte order mark.
        { { 0xEF, 0xBB, 0xBF, 0xC3, 0xA9, 0xC0, 0x80 },
          "the file is not UTF-8 (line 1, column 2: an overlong encoding (C0 80))" },
    };

    for (const auto& [bytes, message] : cases)
    {
        SCOPED_TRACE (hex (bytes));
        EXPECT_EQ (check (bytes).getErrorMessage(), message);

        juce::String text ("unchanged");
        EXPECT_EQ (decode (bytes, text).getErrorMessage(), message);
        EXPECT_EQ (text, "unchanged");
    }
}

TEST (OutsideText, TheByteOrderMarkIsNotPartOfTheText)
{
    juce::String text;
    ASSERT_TRUE (decode ({ 0xEF, 0xBB, 0xBF, '<', 'a', '/', '>' }, text).wasOk());
    EXPECT_EQ (text, "<a/>");

    ASSERT_TRUE (decode ({ 0xEF, 0xBF, 0xBD, 'x' }, text).wasOk());
    EXPECT_EQ (text, juce::String::fromUTF8 ("\xEF\xBF\xBD"
                                             "x"))
        << "U+FFFD is not a byte order mark";

    ASSERT_TRUE (decode ({ 0xEF, 0xBB, 0xBF }, text).wasOk());
    EXPECT_EQ (text, "");
}

TEST (OutsideText, Utf16IsReadWithItsByteOrderMarkAndItsSurrogatesPaired)
{
    // "a", then U+1F3B9 as the pair D83C DFB9, then a line break and "b".

    for (const bool bigEndian : { false, true })
    {
        SCOPED_TRACE (bigEndian ? "big-endian" : "little-endian");

        // The byte order mark, then the units, in the byte order of the mark.
        const auto encode = [bigEndian] (std::initializer_list<juce::uint16> text)
        {
            Bytes bytes;
            const auto add = [&] (juce::uint16 unit)
            {
                bytes.push_back ((unsigned char) (bigEndian ? unit >> 8 : unit & 0xFF));
                bytes.push_back ((unsigned char) (bigEndian ? unit & 0xFF : unit >> 8));
            };

            add (0xFEFF);
            for (const auto unit : text)
                add (unit);

            return bytes;
        };

        juce::String text;
        ASSERT_TRUE (decode (encode ({ 0x61, 0xD83C, 0xDFB9, 0x0A, 0x62 }), text).wasOk());
        EXPECT_EQ (text, juce::String::fromUTF8 ("a\xF0\x9F\x8E\xB9\nb"));

        const std::pair<Bytes, const char*> refused[] = {
            { encode ({ 0x61, 0x0A, 0x62, 0xD83C }),
              "the file is not UTF-16 (line 2, column 2: an unpaired surrogate (D83C))" },
            { encode ({ 0xD83C, 0x62 }), "the file is not UTF-16 (line 1, column 1: an unpaired surrogate (D83C))" },
            { encode ({ 0x61, 0xDFB9 }), "the file is not UTF-16 (line 1, column 2: an unpaired surrogate (DFB9))" },
            { encode ({ 0xFEFF, 0x61 }), "the file is not UTF-16 (line 1, column 1: a second byte order mark)" },
            { encode ({ 0x61, 0xFEFF }),
              "the file is not UTF-16 (line 1, column 2: a byte order mark after the start of the file)" },
            { encode ({ 0x61, 0x0000 }), "the file is not XML (line 1, column 2: a NUL character)" },
        };

        for (const auto& [bytes, message] : refused)
        {
            SCOPED_TRACE (hex (bytes));
            EXPECT_EQ (decode (bytes, text).getErrorMessage(), message);
        }

        auto odd = encode ({ 0x61 });
        odd.push_back (0x62);
        EXPECT_EQ (decode (odd, text).getErrorMessage(),
                   "the file is not UTF-16 (line 1, column 2: a character cut short by the end of the file)");
    }
}

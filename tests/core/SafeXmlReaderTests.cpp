/*
 * Tests how documents from outside are read and how their text is shown. readRegularFile turns a
 * path into bytes, refusing other kinds of file and too large ones; parseXmlDocument turns bytes
 * or text into an element, or into an error with line and column; readMappingFile does both for a
 * mapping file; printableText replaces control characters and shortens long text. The error texts
 * are compared in full, so a change of wording or of a position shows up here.
 */
#include "io/PrintableText.h"
#include "io/SafeXmlReader.h"
#include "model/MappingDocument.h"
#include "model/MappingFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Parses into a local element, so callers that want only the result can leave the second argument
// out.
juce::Result parse (const juce::String& text, std::unique_ptr<juce::XmlElement>* element = nullptr)
{
    std::unique_ptr<juce::XmlElement> parsed;
    const auto result = ordo::parseXmlDocument (text, parsed);

    // Handed over on failure too: an earlier document in the caller's pointer is then replaced by
    // what the reader left, which lets the tests check for null.
    if (element != nullptr)
        *element = std::move (parsed);

    return result;
}

class TemporaryFolder : public testing::Test
{
protected:
    // Supplies only an unused name, on which SetUp makes a folder rather than a file. TearDown
    // removes that folder before this member is destroyed.
    juce::TemporaryFile temporary;
    juce::File folder;

    void SetUp() override
    {
        folder = temporary.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST (SafeXmlReader, RefusesWhatIsNotOnePlainDocumentAndSaysWhereAndWhy)
{
    struct Case
    {
        juce::String text, message;
    };

    // Columns count from 1 and mark where reading stopped, which may lie past the start of the
    // fault. In "<a/><b/>" the first element fills columns 1 to 4, so the second is reported at 5.
    // In "<a>&secret;</a>" the "&" is at column 4 but the name is complete only at the ";", column
    // 11. In "<a><b>" column 7 is one past the last character.
    const Case cases[] = {
        { "", "the file is empty" },
        { " \n\t", "the file is empty" },
        { "junk", "the file is not XML (line 1, column 1: text before the first element)" },
        { "<a/><b/>", "the file is not XML (line 1, column 5: a second top-level element)" },
        { "<a/>\njunk", "the file is not XML (line 2, column 1: text after the end of the document)" },
        { "<a>\n<b></a>", "the file is not XML (line 2, column 4: the end tag \"a\" closes \"b\")" },
        { "<a x='1' x='2'/>", "the file is not XML (line 1, column 10: the attribute \"x\" appears twice)" },
        { "<a x='<'/>", "the file is not XML (line 1, column 7: \"<\" in an attribute value)" },
        { "<a x=1/>", "the file is not XML (line 1, column 6: expected a quoted attribute value)" },
        { "<a>&amp &lt;</a>",
          "the file is not XML (line 1, column 8: \"&\" that starts no reference (write \"&amp;\"))" },
        { "<a>&#0;</a>", "the file is not XML (line 1, column 7: a character reference to a character that XML does "
                         "not allow)" },
        { "<a>\x01</a>", "the file is not XML (line 1, column 4: a character that XML does not allow (U+0001))" },
        { "<a><!-- x -- y --></a>", "the file is not XML (line 1, column 11: \"--\" inside a comment)" },
        { "<a><b>", "the file is not XML (line 1, column 7: the document ends before \"b\" is closed)" },
        { "<a/><?xml version='1.0'?>",
          "the file is not XML (line 1, column 5: an XML declaration that is not at the start of the file)" },
        { "<a>&secret;</a>", "the file uses the entity \"&secret;\" (line 1, column 11); only the predefined "
                             "entities are read" },
        { "<!DOCTYPE a SYSTEM \"/etc/hostname\"><a/>",
          "the file has a document type declaration (line 1, column 1), which these documents never have" },
        { "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"x\">]>\n<a>&e;</a>",
          "the file has a document type declaration (line 2, column 1), which these documents never have" },
        { "<a><!ENTITY e \"x\"></a>",
          "the file has a document type declaration (line 1, column 4), which these documents never have" },
        { "<a><![ junk ]></a>", "the file is not XML (line 1, column 4: unexpected \"<!\")" },
        // The framework's reader never comes back from this one.
        { "<a><?note checked?>text</a>",
          "the file has a processing instruction (line 1, column 4), which these documents never have" },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::XmlElement> element;
        const auto result = parse (c.text, &element);
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.text;
        // No partly read element may come with an error.
        EXPECT_EQ (element, nullptr) << c.text;
    }
}

TEST (SafeXmlReader, ReadsWhatRealDocumentsHold)
{
    std::unique_ptr<juce::XmlElement> element;
    // Gathers what hand-edited files may contain: a byte order mark, a declaration, comments
    // before and after the root, both kinds of quotes, the five predefined entities, hexadecimal
    // and decimal references, and CDATA.
    const auto text =
        juce::String::fromUTF8 ("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!-- saved by hand -->\n"
                                "<firmwares>\n"
                                "  <fw pid=\"79\" name=\"A &amp; B &#x263A; &#9731; &lt;&gt;&quot;&apos;\" "
                                "version='1.2'/>\n"
                                "  <x><![CDATA[<not> &an element]]>text</x>\n"
                                "</firmwares>\n"
                                "<!-- after -->\n");

    // The second parse runs only when the assertion fails, to show its message.
    ASSERT_TRUE (parse (text, &element).wasOk()) << parse (text).getErrorMessage();
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "firmwares");
    // &#x263A; is U+263A, bytes E2 98 BA; &#9731; is 0x2603, bytes E2 98 83.
    EXPECT_EQ (element->getChildElement (0)->getStringAttribute ("name"),
               juce::String::fromUTF8 ("A & B \xE2\x98\xBA \xE2\x98\x83 <>\"'"));
    // Inside CDATA "<" and "&" are plain characters, and the text after the section follows on
    // without a gap.
    EXPECT_EQ (element->getChildElement (1)->getAllSubText(), "<not> &an elementtext");

    // What the editor writes reads back as the same document.
    const auto written = createMapping (3).createXml()->toString();
    ASSERT_TRUE (parse (written, &element).wasOk());
    // Compares type, properties and children, as the two trees are separate objects.
    EXPECT_TRUE (juce::ValueTree::fromXml (*element).isEquivalentTo (createMapping (3)));
}

TEST (SafeXmlReader, DepthIsLimitedBeforeTheRecursiveParserSeesIt)
{
    // 30,000 levels overflowed the stack of the framework's parser.
    for (const int levels : { 16, 17, 30000 })
    {
        const auto text = juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
        std::unique_ptr<juce::XmlElement> element;
        const auto result = parse (text, &element);

        if (levels <= ordo::outsideDocumentDepthLimit)
        {
            EXPECT_TRUE (result.wasOk()) << levels;
        }
        else
        {
            // Sixteen "<a>" tags take 16 * 3 = 48 columns, so the seventeenth starts at 49. The
            // message is the same for 17 and 30000 because checking stops at the first element too
            // deep.
            EXPECT_EQ (result.getErrorMessage(), "the elements are nested deeper than 16 levels (line 1, column 49)")
                << levels;
        }
    }

    // Empty elements count as a level too.
    EXPECT_TRUE (
        parse (juce::String::repeatedString ("<a>", 16) + "<b/>" + juce::String::repeatedString ("</a>", 16)).failed());
}

TEST (SafeXmlReader, BytesMustBeTextAndNulEndsNothing)
{
    std::unique_ptr<juce::XmlElement> element;

    // Takes the size separately, since the data may hold zero bytes that would end a C string. The
    // calls share one element, so checks on it refer to the latest call.
    const auto fromBytes = [&] (const void* data, size_t size)
    { return ordo::parseXmlDocument (juce::MemoryBlock (data, size), element).getErrorMessage(); };

    EXPECT_EQ (fromBytes ("", 0), "the file is empty");
    // 4 bytes, the NUL, then 8 more make 13. Stopping quietly at the NUL would accept "<a/>" and
    // lose the rest.
    EXPECT_EQ (fromBytes ("<a/>\0<b/><c/>", 13), "the file is not XML (line 1, column 5: a NUL character)");
    // C3 opens a two-byte sequence, but 28 is "(", not a continuation byte (80 to BF).
    EXPECT_EQ (fromBytes ("<a x='\xC3\x28'/>", 10),
               "the file is not UTF-8 (line 1, column 7: a sequence cut short (C3))");

    // FF FE marks little-endian UTF-16, where each of these letters is followed by a zero byte.
    // Those zeros are halves of characters, not NULs.
    const char utf16[] = "\xFF\xFE<\0a\0/\0>\0";
    // sizeof counts the zero that ends the literal, so one is taken off; the zero written before
    // it belongs to ">". An empty message means success.
    EXPECT_EQ (fromBytes (utf16, sizeof (utf16) - 1), "");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "a");

    // Here the two zero bytes after the first ">" pair form a real U+0000. It is reported at
    // column 5, as columns count characters, not bytes.
    const char utf16WithNul[] = "\xFF\xFE<\0a\0/\0>\0\0\0<\0b\0/\0>\0";
    EXPECT_EQ (fromBytes (utf16WithNul, sizeof (utf16WithNul) - 1),
               "the file is not XML (line 1, column 5: a NUL character)");

    // A character outside the basic plane is one character, not two halves.
    const char utf16Pair[] = "\xFF\xFE<\0a\0 \0x\0=\0'\0\x3C\xD8\xB9\xDF'\0/\0>\0";
    EXPECT_EQ (fromBytes (utf16Pair, sizeof (utf16Pair) - 1), "");
    ASSERT_NE (element, nullptr);
    // The bytes 3C D8 B9 DF are the units D83C and DFB9. Together they give 0x10000 + (0x3C << 10)
    // + 0x3B9 = U+1F3B9, which is F0 9F 8E B9 in UTF-8.
    EXPECT_EQ (element->getStringAttribute ("x"), juce::String::fromUTF8 ("\xF0\x9F\x8E\xB9"));
}

TEST (SafeXmlReader, TextMadeFromOutsideBytesIsCheckedAsTheBytesWere)
{
    // A setting's value becomes text as its bytes are, whatever they are: a
    // second byte order mark and an overlong NUL once ran the reader past
    // the end of the text.
    const char* const values[] = {
        "\xEF\xBB\xBF\xEF\xBB\xBF<a x='\xC0\x80'/>",
        "<a x='\xC0\x80'/>",
        "<a x='\xC0\xB5'/>",
        "<a x='1'/>\xE2\x82",
    };
    // Matched to the values by index. The first byte order mark takes no column, so the second
    // stands at column 1. C0 80 and C0 B5 spell U+0000 and "5" in two bytes where one is enough.
    // E2 82 is two thirds of a three-byte character, after the 10 characters of the element.
    const char* const messages[] = {
        "the file is not UTF-8 (line 1, column 1: a second byte order mark)",
        "the file is not UTF-8 (line 1, column 7: an overlong encoding (C0 80))",
        "the file is not UTF-8 (line 1, column 7: an overlong encoding (C0 B5))",
        "the file is not UTF-8 (line 1, column 11: a sequence cut short (E2 82))",
    };

    for (size_t i = 0; i < std::size (values); ++i)
    {
        std::unique_ptr<juce::XmlElement> element;
        // strlen gives the full length because the overlong NUL is the bytes C0 80, neither of
        // them zero.
        const auto text = juce::String::fromUTF8 (values[i], (int) std::strlen (values[i]));
        EXPECT_EQ (ordo::parseXmlDocument (text, element).getErrorMessage(), messages[i]) << i;
        EXPECT_EQ (element, nullptr) << i;
    }

    // One byte order mark at the start is not part of the document.
    std::unique_ptr<juce::XmlElement> element;
    EXPECT_TRUE (ordo::parseXmlDocument (juce::String::fromUTF8 ("\xEF\xBB\xBF<a/>"), element).wasOk());
}

TEST_F (TemporaryFolder, OnlyRegularFilesOfModestSizeAreRead)
{
    juce::MemoryBlock contents;
    // Returns the error text, empty on success, and reads into the shared contents, so a check of
    // contents must directly follow its read.
    const auto read = [&] (const juce::File& file, juce::int64 limit = ordo::outsideDocumentSizeLimit)
    { return ordo::readRegularFile (file, limit, contents).getErrorMessage(); };

    // A pipe with no writer: opening it to read would wait for ever.
    const auto fifo = folder.getChildFile ("pipe.ordo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (read (fifo), "the file is a pipe (FIFO), not a regular file");

    // A device behind a link: the framework would read /dev/zero until memory ran out.
    const auto zero = folder.getChildFile ("zero.ordo");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));
    EXPECT_EQ (read (zero), "the file is a device, not a regular file");

    EXPECT_EQ (read (folder), "the file is a folder");
    EXPECT_EQ (read (folder.getChildFile ("missing.ordo")), "the file does not exist");

    const auto file = folder.getChildFile ("some.ordo");
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 1024)));
    // The limit is inclusive: 1024 bytes pass at 1024 and fail at 1023.
    EXPECT_EQ (read (file, 1024), "");
    EXPECT_EQ (contents.getSize(), 1024u);
    EXPECT_EQ (read (file, 1023), "the file is larger than 1,023 bytes");
    // Zero is a real limit, not a sign for "no limit".
    EXPECT_EQ (read (file, 0), "the file is larger than 0 bytes");

    // A link to a regular file is read as that file.
    const auto link = folder.getChildFile ("link.ordo");
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    EXPECT_EQ (read (link), "");

    // One byte over the default limit, which the message gives as 1 MiB, not as a count of bytes.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 1024 * 1024 + 1)));
    EXPECT_EQ (read (file), "the file is larger than 1 MiB");

    // Root may read a file whatever its mode, so the refusal can be provoked only as another user.
    if (::geteuid() != 0)
    {
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
        // The file is still one byte too large, so this also shows that failure to open it is
        // reported before its size. TearDown can still delete it, since that needs rights on the
        // folder, not on the file.
        EXPECT_EQ (read (file), "the file cannot be read (Permission denied)");
    }
}

TEST_F (TemporaryFolder, AMappingFileNeverReadsAnotherFileIntoItsMessage)
{
    // A document type naming a local file: the framework's reader would read
    // it and show its text in the failure.
    const auto secret = folder.getChildFile ("secret.dtd");
    ASSERT_TRUE (secret.replaceWithText ("<!ENTITY leak \"TOP SECRET LINE\">"));

    const auto file = folder.getChildFile ("doctype.ordo");
    auto text = createMapping (3).createXml()->toString();
    // The type declaration goes in front of the root element and names the file above by a
    // relative path; each name attribute then starts with the entity defined there. A reader that
    // loaded the declaration would put the secret into the names.
    text = text.replace ("<map ", "<!DOCTYPE map SYSTEM \"secret.dtd\">\n<map ").replace ("name=\"", "name=\"&leak;");
    ASSERT_TRUE (file.replaceWithText (text));

    juce::ValueTree map;
    const auto message = readMappingFile (file, map).getErrorMessage();
    EXPECT_EQ (message, "Could not load mapping data: the file has a document type declaration (line 3, column 1), "
                        "which these documents never have");
    // Kept apart from the exact comparison, so the leak is still caught if the wording of the
    // message changes.
    EXPECT_FALSE (message.contains ("SECRET"));
    // On failure the caller's tree stays invalid rather than half filled.
    EXPECT_FALSE (map.isValid());
}

TEST (PrintableText, ShowsNoControlsNoEscapesAndNoEndlessText)
{
    // Each pair is the text and what is shown for it. One character gives one "?", however many
    // bytes it has: U+009B is C2 9B but a single mark. What follows an escape character stays as
    // harmless text, as in "?[2J". The literal with C2 9B is split because "31" would otherwise be
    // read as part of the hexadecimal escape.
    const std::pair<juce::String, juce::String> cases[] = {
        { "MiraPro 1.2", "MiraPro 1.2" },
        { "\x1b]0;title\x07\x1b[2J", "?]0;title??[2J" },
        { "name\nordo: everything fine", "name?ordo: everything fine" },
        { "tab\there\r", "tab?here?" },
        { juce::String::fromUTF8 ("a\xC2\x9B"
                                  "31mb"),
          "a?31mb" },                                                     // C1 control sequence introducer
        { juce::String::fromUTF8 ("x\xE2\x80\xAEtxt.exe"), "x?txt.exe" }, // right-to-left override
        { juce::String::fromUTF8 ("Caf\xC3\xA9"), juce::String::fromUTF8 ("Caf\xC3\xA9") },
    };

    for (const auto& [text, shown] : cases)
        EXPECT_EQ (ordo::printableText (text), shown) << text;

    EXPECT_EQ (ordo::printableText (juce::String::repeatedString ("a", 120)), juce::String::repeatedString ("a", 120));
    // The mark of shortening counts towards the limit: 117 letters and three dots make 120, while
    // exactly 120 letters stay as they are.
    EXPECT_EQ (ordo::printableText (juce::String::repeatedString ("a", 121)),
               juce::String::repeatedString ("a", 117) + "...");
    // With a limit of 6, three letters are left beside the dots.
    EXPECT_EQ (ordo::printableText ("abcdefgh", 6), "abc...");
}

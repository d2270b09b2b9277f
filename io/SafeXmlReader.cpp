#include "SafeXmlReader.h"

#include "HexText.h"
#include "OutsideText.h"
#include "SizeText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <type_traits>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace ordo
{
namespace
{
juce::String describeSpecialFile (mode_t mode)
{
    if (S_ISDIR (mode))
        return "the file is a folder";
    if (S_ISFIFO (mode))
        return "the file is a pipe (FIFO), not a regular file";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "the file is a device, not a regular file";
#if defined(S_ISSOCK)
    if (S_ISSOCK (mode))
        return "the file is a socket, not a regular file";
#endif
    return "the file is not a regular file";
}

juce::String describeOpenError (int error)
{
    switch (error)
    {
        case ENOENT: return "the file does not exist";
        case ENOTDIR: return "the file does not exist (a part of its path is not a folder)";
        default: return "the file cannot be read (" + juce::String (std::strerror (error)) + ")";
    }
}

/** Closes a descriptor on every way out. */
struct Descriptor
{
    explicit Descriptor (int fdToOwn) noexcept
        : fd (fdToOwn)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int fd;
};

//==============================================================================
/*  A check of XML well-formedness that never recurses, so that nothing a
    file holds can reach the framework's recursive parser unless it is one
    plain document of modest depth. It accepts what real documents of ours
    use (a declaration, elements, attributes, text, comments, processing
    instructions, CDATA sections, the predefined and numeric character
    references) and refuses everything else with the line and column.
*/
class WellFormednessCheck
{
public:
    WellFormednessCheck (const juce::String& textToCheck, int depthLimit)
        : text (textToCheck.getCharPointer())
        , maxDepth (depthLimit)
    {
    }

    juce::Result run()
    {
        if (startsWith ("<?xml") && isSpaceAt (5))
        {
            if (! skipProcessingInstruction (true))
                return failure;
        }

        if (! skipMisc())
            return failure;

        if (atEnd())
            return notXml ("there is no element");

        if (peek() != '<')
            return notXml ("text before the first element");

        if (! element())
            return failure;

        if (! skipMisc())
            return failure;

        if (! atEnd())
            return notXml (peek() == '<' && isNameStart (peekAt (1)) ? "a second top-level element"
                                                                     : "text after the end of the document");

        return juce::Result::ok();
    }

private:
    //==============================================================================
    juce::juce_wchar peek() const noexcept { return *text; }

    juce::juce_wchar peekAt (int offset) const noexcept
    {
        auto p = text;
        for (int i = 0; i < offset && ! p.isEmpty(); ++i)
            ++p;
        return *p;
    }

    bool atEnd() const noexcept { return text.isEmpty(); }

    bool startsWith (const char* literal) const noexcept
    {
        auto p = text;
        for (auto* l = literal; *l != 0; ++l, ++p)
            if (*p != (juce::juce_wchar) (unsigned char) *l)
                return false;
        return true;
    }

    bool isSpaceAt (int offset) const noexcept { return isSpace (peekAt (offset)); }

    static bool isSpace (juce::juce_wchar c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool isXmlChar (juce::juce_wchar c) noexcept
    {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    }

    static bool isNameStart (juce::juce_wchar c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (c >= 0xC0 && isXmlChar (c));
    }

    static bool isNameChar (juce::juce_wchar c) noexcept
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7;
    }

    /** Moves one character on, keeping the line and column; false at a
        character that XML does not allow anywhere.
    */
    bool advance()
    {
        const auto c = peek();

        if (! isXmlChar (c))
            return fail (notXml ("a character that XML does not allow (U+" + hexValue ((juce::uint32) c, 4) + ")"));

        ++text;

        if (c == '\n')
        {
            ++line;
            column = 1;
        }
        else
        {
            ++column;
        }

        return true;
    }

    bool advanceBy (int count)
    {
        for (int i = 0; i < count; ++i)
            if (! advance())
                return false;
        return true;
    }

    void skipSpace()
    {
        while (isSpace (peek()))
            advance();
    }

    juce::String position() const { return "line " + juce::String (line) + ", column " + juce::String (column); }

    juce::Result notXml (const juce::String& what) const
    {
        return juce::Result::fail ("the file is not XML (" + position() + ": " + what + ")");
    }

    juce::Result refuse (const juce::String& message) const { return juce::Result::fail (message); }

    bool fail (const juce::Result& result)
    {
        if (failure.wasOk())
            failure = result;
        return false;
    }

    bool expect (juce::juce_wchar c, const char* what)
    {
        if (peek() != c)
            return fail (atEnd() ? notXml (juce::String ("the document ends where ") + what + " should be")
                                 : notXml (juce::String ("expected ") + what));
        return advance();
    }

    //==============================================================================
    bool name (juce::String& result)
    {
        if (! isNameStart (peek()))
            return fail (notXml (atEnd() ? "the document ends where a name should be" : "expected a name"));

        const auto start = text;
        int length = 0;

        while (isNameChar (peek()))
        {
            advance();
            ++length;
        }

        result = juce::String (start, (size_t) length);
        return true;
    }

    /** After "&": a predefined entity or a character reference. */
    bool reference()
    {
        if (! advance())
            return false;

        if (peek() == '#')
        {
            advance();
            const bool hex = peek() == 'x';
            if (hex)
                advance();

            juce::int64 value = 0;
            int digits = 0;

            while (hex ? juce::CharacterFunctions::getHexDigitValue (peek()) >= 0
                       : juce::CharacterFunctions::isDigit (peek()))
            {
                value = value * (hex ? 16 : 10) +
                        (hex ? juce::CharacterFunctions::getHexDigitValue (peek()) : (int) (peek() - '0'));
                value = juce::jmin (value, (juce::int64) 0x110000);
                ++digits;
                advance();
            }

            if (digits == 0 || peek() != ';')
                return fail (notXml ("a malformed character reference"));

            if (! isXmlChar ((juce::juce_wchar) value))
                return fail (notXml ("a character reference to a character that XML does not allow"));

            return advance();
        }

        juce::String entity;
        if (! isNameStart (peek()))
            return fail (notXml ("\"&\" that starts no reference (write \"&amp;\")"));

        name (entity);

        if (peek() != ';')
            return fail (notXml ("\"&\" that starts no reference (write \"&amp;\")"));

        if (entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot" && entity != "apos")
            return fail (refuse ("the file uses the entity \"&" + entity.substring (0, 40) + ";\" (" + position() +
                                 "); only the predefined entities are read"));

        return advance();
    }

    bool attributeValue()
    {
        const auto quote = peek();

        if (quote != '"' && quote != '\'')
            return fail (notXml ("expected a quoted attribute value"));

        advance();

        while (peek() != quote)
        {
            if (atEnd())
                return fail (notXml ("the document ends inside an attribute value"));

            if (peek() == '<')
                return fail (notXml ("\"<\" in an attribute value"));

            if (peek() == '&')
            {
                if (! reference())
                    return false;
            }
            else if (! advance())
            {
                return false;
            }
        }

        return advance();
    }

    /** "<name attributes>" or "<name attributes/>"; says which. */
    bool startTag (juce::String& tagName, bool& isEmpty)
    {
        advance(); // "<"

        if (! name (tagName))
            return false;

        std::set<juce::String> attributes;

        for (;;)
        {
            const bool spaced = isSpace (peek());
            skipSpace();

            if (peek() == '>')
            {
                isEmpty = false;
                return advance();
            }

            if (startsWith ("/>"))
            {
                isEmpty = true;
                return advanceBy (2);
            }

            if (! spaced)
                return fail (notXml (atEnd() ? "the document ends inside a tag"
                                             : "expected white space, \">\" or \"/>\" in a tag"));

            const auto line0 = line;
            const auto column0 = column;
            juce::String attribute;

            if (! name (attribute))
                return false;

            if (! attributes.insert (attribute).second)
                return fail (juce::Result::fail ("the file is not XML (line " + juce::String (line0) + ", column " +
                                                 juce::String (column0) + ": the attribute \"" +
                                                 attribute.substring (0, 40) + "\" appears twice)"));

            skipSpace();
            if (! expect ('=', "\"=\""))
                return false;
            skipSpace();

            if (! attributeValue())
                return false;
        }
    }

    bool endTag (const juce::String& expected)
    {
        const auto where = position();
        advanceBy (2); // "</"

        juce::String tagName;
        if (! name (tagName))
            return false;

        if (tagName != expected)
            return fail (juce::Result::fail ("the file is not XML (" + where + ": the end tag \"" +
                                             tagName.substring (0, 40) + "\" closes \"" + expected.substring (0, 40) +
                                             "\")"));

        skipSpace();
        return expect ('>', "\">\"");
    }

    bool skipUntil (const char* terminator, const char* what)
    {
        while (! startsWith (terminator))
        {
            if (atEnd())
                return fail (notXml (juce::String ("the document ends inside ") + what));

            if (! advance())
                return false;
        }

        return advanceBy ((int) std::strlen (terminator));
    }

    bool comment()
    {
        advanceBy (4); // "<!--"

        while (! startsWith ("--"))
        {
            if (atEnd())
                return fail (notXml ("the document ends inside a comment"));

            if (! advance())
                return false;
        }

        if (! startsWith ("-->"))
            return fail (notXml ("\"--\" inside a comment"));

        return advanceBy (3);
    }

    bool skipProcessingInstruction (bool isDeclaration)
    {
        if (! isDeclaration && startsWith ("<?xml") && ! isNameChar (peekAt (5)))
            return fail (notXml ("an XML declaration that is not at the start of the file"));

        // The framework's reader loops for ever on an instruction followed
        // by text inside an element; none of our documents has one.
        if (! isDeclaration)
            return fail (refuse ("the file has a processing instruction (" + position() +
                                 "), which these documents never have"));

        advanceBy (2); // "<?"

        juce::String target;
        if (! name (target))
            return false;

        return skipUntil ("?>", "a processing instruction");
    }

    /** "<!" that starts neither a comment nor a CDATA section: a document
        type or a declaration of entities or elements, which would make the
        framework's reader fetch files or expand text without bound.
    */
    juce::Result declaration() const
    {
        if (startsWith ("<!DOCTYPE") || startsWith ("<!ENTITY") || startsWith ("<!ELEMENT") || startsWith ("<!ATTLIST"))
            return refuse ("the file has a document type declaration (" + position() +
                           "), which these documents never have");

        return notXml ("unexpected \"<!\"");
    }

    enum class Markup
    {
        none,
        skipped,
        failed
    };

    /** At "<": a comment (or, inside an element, a CDATA section) is
        skipped; an instruction or a declaration is refused. None of them
        when the "<" starts an element or an end tag.
    */
    Markup otherMarkup (bool insideElement)
    {
        const auto outcome = [] (bool passed) { return passed ? Markup::skipped : Markup::failed; };

        if (startsWith ("<!--"))
            return outcome (comment());

        if (insideElement && startsWith ("<![CDATA["))
            return outcome (advanceBy (9) && skipUntil ("]]>", "a CDATA section"));

        if (startsWith ("<?"))
            return outcome (skipProcessingInstruction (false));

        if (startsWith ("<!"))
            return outcome (fail (declaration()));

        return Markup::none;
    }

    /** Comments, processing instructions and white space outside the top
        element.
    */
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();

            switch (otherMarkup (false))
            {
                case Markup::none: return true;
                case Markup::failed: return false;
                case Markup::skipped: break;
            }
        }
    }

    /** The top element and everything in it, with an explicit stack of the
        open elements' names.
    */
    bool element()
    {
        juce::StringArray open;
        juce::String tagName;
        bool isEmpty = false;

        if (! startTag (tagName, isEmpty))
            return false;

        if (isEmpty)
            return true;

        open.add (tagName);

        while (! open.isEmpty())
        {
            if (atEnd())
                return fail (
                    notXml ("the document ends before \"" + open.strings.getLast().substring (0, 40) + "\" is closed"));

            const auto c = peek();

            if (c == '<')
            {
                if (startsWith ("</"))
                {
                    if (! endTag (open.strings.getLast()))
                        return false;
                    open.strings.removeLast();
                }
                else if (const auto markup = otherMarkup (true); markup != Markup::none)
                {
                    if (markup == Markup::failed)
                        return false;
                }
                else
                {
                    if (open.size() >= maxDepth)
                        return fail (refuse ("the elements are nested deeper than " + juce::String (maxDepth) +
                                             " levels (" + position() + ")"));

                    if (! startTag (tagName, isEmpty))
                        return false;

                    if (! isEmpty)
                        open.add (tagName);
                }
            }
            else if (c == '&')
            {
                if (! reference())
                    return false;
            }
            else if (startsWith ("]]>"))
            {
                return fail (notXml ("\"]]>\" outside a CDATA section"));
            }
            else if (! advance())
            {
                return false;
            }
        }

        return true;
    }

    //==============================================================================
    juce::CharPointer_UTF8 text;
    const int maxDepth;
    int line = 1;
    int column = 1;
    juce::Result failure = juce::Result::ok();
};

/** Text that checkUtf8Text() or decodeOutsideText() accepted, without its
    byte order mark: checked for well-formedness, then parsed.
*/
juce::Result parseCheckedText (const juce::String& text, std::unique_ptr<juce::XmlElement>& element, int maxDepth)
{
    if (text.trim().isEmpty())
        return juce::Result::fail ("the file is empty");

    WellFormednessCheck check (text, maxDepth);
    const auto checked = check.run();

    if (checked.failed())
        return checked;

    juce::XmlDocument document (text);
    document.setInputSource (nullptr);
    auto parsed = document.getDocumentElement();

    // The check above accepts only what the framework reads; this is the
    // last line, should the two ever disagree.
    if (parsed == nullptr)
        return juce::Result::fail ("the file is not XML (" + document.getLastParseError() + ")");

    element = std::move (parsed);
    return juce::Result::ok();
}
} // namespace

//==============================================================================
juce::Result readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& contents)
{
    // Non-blocking, so that opening a pipe whose writer never comes does not
    // wait for it; the type is checked on what was opened, after symbolic
    // links were followed.
#if defined(_WIN32)
    // Windows has no FIFOs to wait for; the name is opened as UTF-16, so that
    // any file name reaches the file, and the bytes are read untranslated.
    Descriptor descriptor (::_wopen (file.getFullPathName().toWideCharPointer(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    struct _stat64 status
    {
    };
    const auto statusOf = [] (int fd, struct _stat64& info) { return ::_fstat64 (fd, &info); };

    // Windows does not open a folder as a file, and says only "permission
    // denied": what stands there says more.
    if (descriptor.fd < 0 && errno == EACCES && ::_wstat64 (file.getFullPathName().toWideCharPointer(), &status) == 0 &&
        ! S_ISREG (status.st_mode))
        return juce::Result::fail (describeSpecialFile (status.st_mode));
#else
    Descriptor descriptor (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status
    {
    };
    const auto statusOf = [] (int fd, struct stat& info) { return ::fstat (fd, &info); };
#endif

    if (descriptor.fd < 0)
        return juce::Result::fail (describeOpenError (errno));

    if (statusOf (descriptor.fd, status) != 0)
        return juce::Result::fail (describeOpenError (errno));

    if (! S_ISREG (status.st_mode))
        return juce::Result::fail (describeSpecialFile (status.st_mode));

    const auto tooLarge = juce::Result::fail ("the file is larger than " + sizeText (maxBytes));

    if ((juce::int64) status.st_size > maxBytes)
        return tooLarge;

    // The file may grow while it is read: read at most one byte past the
    // limit, to tell.
    juce::MemoryOutputStream read ((size_t) status.st_size + 1);
    juce::int64 total = 0;
    char buffer[16384];

    for (;;)
    {
        const auto wanted = (size_t) juce::jmin ((juce::int64) sizeof (buffer), maxBytes + 1 - total);
#if defined(_WIN32)
        const auto got = ::_read (descriptor.fd, buffer, (unsigned int) wanted);
#else
        const auto got = ::read (descriptor.fd, buffer, wanted);
#endif

        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return juce::Result::fail (describeOpenError (errno));
        }

        if (got == 0)
            break;

        read.write (buffer, (size_t) got);
        total += got;

        if (total > maxBytes)
            return tooLarge;
    }

    contents = read.getMemoryBlock();
    return juce::Result::ok();
}

juce::Result parseXmlDocument (const juce::String& text, std::unique_ptr<juce::XmlElement>& element, int maxDepth)
{
    // The text holds the bytes it was made from, as they were: a string made
    // from outside bytes (a setting's value) may hold what is not UTF-8, so
    // they are checked before anything reads it as text.
    static_assert (std::is_same_v<juce::String::CharPointerType, juce::CharPointer_UTF8>);
    const auto* raw = text.getCharPointer().getAddress();

    if (const auto checked = checkUtf8Text (raw, std::strlen (raw)); checked.failed())
        return checked;

    // A byte order mark is not part of the document.
    return parseCheckedText (text[0] == 0xFEFF ? text.substring (1) : text, element, maxDepth);
}

juce::Result parseXmlDocument (const juce::MemoryBlock& bytes, std::unique_ptr<juce::XmlElement>& element, int maxDepth)
{
    if (bytes.isEmpty())
        return juce::Result::fail ("the file is empty");

    juce::String text;

    if (const auto decoded = decodeOutsideText (bytes, text); decoded.failed())
        return decoded;

    return parseCheckedText (text, element, maxDepth);
}

juce::Result
readXmlFile (const juce::File& file, std::unique_ptr<juce::XmlElement>& element, juce::int64 maxBytes, int maxDepth)
{
    juce::MemoryBlock bytes;
    const auto read = readRegularFile (file, maxBytes, bytes);

    if (read.failed())
        return read;

    return parseXmlDocument (bytes, element, maxDepth);
}
} // namespace ordo

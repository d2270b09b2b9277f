#include "XSettings.h"

namespace ordo
{
namespace
{
/** Reads the property from its start, in its own byte order, never past its end. */
class Reader
{
public:
    Reader (const juce::uint8* start, size_t length)
        : bytes (start)
        , size (length)
    {
    }

    void setBigEndian (bool big) { bigEndian = big; }
    size_t left() const noexcept { return size - position; }

    bool skip (size_t count)
    {
        if (count > left())
            return false;

        position += count;
        return true;
    }

    bool card8 (juce::uint32& value)
    {
        if (left() < 1)
            return false;

        value = bytes[position++];
        return true;
    }

    bool card16 (juce::uint32& value)
    {
        if (left() < 2)
            return false;

        const auto* p = bytes + position;
        value = bigEndian ? (juce::uint32) ((p[0] << 8) | p[1]) : (juce::uint32) ((p[1] << 8) | p[0]);
        position += 2;
        return true;
    }

    bool card32 (juce::uint32& value)
    {
        if (left() < 4)
            return false;

        const auto* p = bytes + position;
        value = bigEndian
                    ? ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3]
                    : ((juce::uint32) p[3] << 24) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[1] << 8) | p[0];
        position += 4;
        return true;
    }

    /** A text of length bytes, then the padding to the next multiple of four.
        valid tells whether the text was UTF-8; one that is not is read as
        the empty text.
    */
    bool text (size_t length, juce::String& value, bool& valid)
    {
        const auto padding = (4 - length % 4) % 4;

        if (length > left() || padding > left() - length)
            return false;

        const auto* start = reinterpret_cast<const char*> (bytes + position);
        valid = juce::CharPointer_UTF8::isValidString (start, (int) length);
        value = valid ? juce::String::fromUTF8 (start, (int) length) : juce::String();
        position += length + padding;
        return true;
    }

private:
    const juce::uint8* bytes;
    size_t size;
    size_t position = 0;
    bool bigEndian = false;
};

constexpr juce::uint32 integerType = 0, textType = 1, colourType = 2;
} // namespace

juce::Result XSettings::parse (const void* data, size_t size, std::vector<Setting>& settings)
{
    settings.clear();

    if (data == nullptr && size > 0)
        return juce::Result::fail ("no settings");

    Reader reader (static_cast<const juce::uint8*> (data), size);
    juce::uint32 byteOrder = 0, serial = 0, count = 0;

    if (! reader.card8 (byteOrder) || ! reader.skip (3))
        return juce::Result::fail ("the settings end inside their header");

    // 0 is the X protocol's LSBFirst, 1 its MSBFirst.
    if (byteOrder > 1)
        return juce::Result::fail ("the settings name no byte order (" + juce::String (byteOrder) + ")");

    reader.setBigEndian (byteOrder == 1);

    if (! reader.card32 (serial) || ! reader.card32 (count))
        return juce::Result::fail ("the settings end inside their header");

    std::vector<Setting> read;

    for (juce::uint32 index = 0; index < count; ++index)
    {
        const auto cutShort = [index]
        { return juce::Result::fail ("the settings end inside setting " + juce::String (index + 1)); };

        juce::uint32 type = 0, nameLength = 0, lastChange = 0;

        if (! reader.card8 (type) || ! reader.skip (1) || ! reader.card16 (nameLength))
            return cutShort();

        Setting setting;

        bool validName = true;

        if (! reader.text (nameLength, setting.name, validName) || ! reader.card32 (lastChange))
            return cutShort();

        // Names are plain ASCII; one that is not even UTF-8 is no manager's.
        if (! validName)
            return juce::Result::fail ("the name of setting " + juce::String (index + 1) + " is not UTF-8");

        if (type == integerType)
        {
            juce::uint32 value = 0;

            if (! reader.card32 (value))
                return cutShort();

            setting.type = Setting::Type::integer;
            setting.integer = (juce::int64) (juce::int32) value;
        }
        else if (type == textType)
        {
            juce::uint32 length = 0;

            // A text that is not UTF-8 (a theme's name in another encoding)
            // is kept as the empty text: the settings after it still count.
            bool validText = true;

            if (! reader.card32 (length) || ! reader.text (length, setting.text, validText))
                return cutShort();

            setting.type = Setting::Type::text;
        }
        else if (type == colourType)
        {
            // Four 16-bit channels, of no use to the editor.
            if (! reader.skip (8))
                return cutShort();

            setting.type = Setting::Type::colour;
        }
        else
        {
            // Its length is unknown, so nothing after it can be found.
            return juce::Result::fail ("setting " + juce::String (index + 1) + " has an unknown type (" +
                                       juce::String (type) + ")");
        }

        read.push_back (std::move (setting));
    }

    settings = std::move (read);
    return juce::Result::ok();
}

const XSettings::Setting* XSettings::findInteger (const std::vector<Setting>& settings, const juce::String& name)
{
    for (const auto& setting : settings)
        if (setting.name == name && setting.type == Setting::Type::integer)
            return &setting;

    return nullptr;
}
} // namespace ordo

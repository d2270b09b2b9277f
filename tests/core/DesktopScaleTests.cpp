/*
 * Checks the parsing of an XSETTINGS property and the choice of a desktop scale from several
 * sources. PropertyBytes assembles a property field by field and fills in its setting count last,
 * so a case can state a false count or append malformed bytes. The parse result is flattened by
 * parsed() into one string, which lets a single table cover both accepted and refused input. The
 * second test skips the bytes: it hands ready-made settings, resource text and environment values
 * to DesktopScale::from() and compares the factor and the name of the source that won.
 */
#include "platform/DesktopScale.h"
#include "platform/XSettings.h"

#include <gtest/gtest.h>

/*  The desktop's scale: the settings manager's property read byte by byte,
    hostile properties included, and the order in which the sources count.
*/
namespace
{
/** A settings property as a manager writes it, in either byte order. */
class PropertyBytes
{
public:
    // The flag only replaces the first byte; the values that follow still use the order chosen by
    // bigEndian. With -1 the flag agrees with that order: 1 for big-endian, 0 for little-endian.
    explicit PropertyBytes (bool bigEndian = false, int byteOrderFlag = -1)
        : big (bigEndian)
    {
        byte ((juce::uint8) (byteOrderFlag >= 0 ? byteOrderFlag : (big ? 1 : 0)));
        pad (3);
        card32 (7); // serial
        // The count's offset is remembered here, 8 after one flag byte, three of padding and the
        // four-byte serial. The zero written next is a placeholder that get() overwrites in its
        // copy.
        countAt = bytes.size();
        card32 (0);
    }

    PropertyBytes& integer (const std::string& name, juce::int32 value)
    {
        head (0, name);
        card32 ((juce::uint32) value);
        return counted();
    }

    PropertyBytes& text (const std::string& name, const std::string& value)
    {
        head (1, name);
        card32 ((juce::uint32) value.size());
        chars (value);
        return counted();
    }

    PropertyBytes& colour (const std::string& name)
    {
        head (2, name);
        pad (8);
        return counted();
    }

    // Takes the place of the number of settings added. Settings made with head() and raw() are not
    // counted, so a case built from them has to call this, or the property would announce none of
    // them.
    PropertyBytes& setCount (juce::uint32 count)
    {
        forcedCount = count;
        return *this;
    }

    // Patches a copy and leaves the builder's own bytes alone, so further settings can be added
    // after a call.
    std::vector<juce::uint8> get() const
    {
        auto result = bytes;
        const auto count = forcedCount.value_or (settings);

        // Writes the count in the property's byte order. For a count of 4 the big-endian shifts
        // are 24, 16, 8 and 0, giving 0, 0, 0, 4; the little-endian ones run the other way and
        // give 4, 0, 0, 0.
        for (size_t i = 0; i < 4; ++i)
            result[countAt + i] = (juce::uint8) (count >> (big ? 8 * (3 - i) : 8 * i));

        return result;
    }

    /** Raw bytes appended as they are. */
    PropertyBytes& raw (std::initializer_list<int> values)
    {
        for (auto value : values)
            byte ((juce::uint8) value);

        return *this;
    }

    // Writes the part that every setting type shares and stops before the value, which the caller
    // must append. It is public so that a case can follow a valid head with a malformed value.
    void head (int type, const std::string& name)
    {
        byte ((juce::uint8) type);
        pad (1);
        card16 ((juce::uint32) name.size());
        chars (name);
        card32 (1); // last change
    }

    // The casts to one byte drop the higher bits, so 0xffff becomes ff ff and a name of 13 bytes
    // becomes 0d 00 in little-endian order.
    void card16 (juce::uint32 value)
    {
        byte ((juce::uint8) (big ? value >> 8 : value));
        byte ((juce::uint8) (big ? value : value >> 8));
    }

private:
    PropertyBytes& counted()
    {
        ++settings;
        return *this;
    }

    void byte (juce::uint8 value) { bytes.push_back (value); }
    void pad (size_t count) { bytes.insert (bytes.end(), count, 0); }

    void card32 (juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            byte ((juce::uint8) (value >> (big ? 8 * (3 - i) : 8 * i)));
    }

    void chars (const std::string& text)
    {
        bytes.insert (bytes.end(), text.begin(), text.end());
        // Fills up to a multiple of four. "Net/ThemeName" has 13 bytes and gets 3 more; for a
        // length of 4 the inner term is 4, which the outer remainder turns into 0 instead of a
        // needless extra word.
        pad ((4 - text.size() % 4) % 4);
    }

    bool big;
    std::vector<juce::uint8> bytes;
    size_t countAt = 0;
    juce::uint32 settings = 0;
    // Empty means that the real number of settings is written; a forced 0 would still count as a
    // value.
    std::optional<juce::uint32> forcedCount;
};

std::vector<juce::uint8> cut (std::vector<juce::uint8> bytes, size_t drop)
{
    // The bound keeps the unsigned subtraction from wrapping when more is dropped than there is.
    bytes.resize (bytes.size() - std::min (drop, bytes.size()));
    return bytes;
}

/** What a parse gave: "name=value;..." or "refused: reason". */
std::string parsed (const std::vector<juce::uint8>& bytes)
{
    std::vector<ordo::XSettings::Setting> settings;
    const auto result = ordo::XSettings::parse (bytes.data(), bytes.size(), settings);

    if (result.failed())
    {
        // A refusal must not hand out the settings read before the fault. The unknown-type case
        // relies on this: setting 1 is sound and only setting 2 is refused.
        EXPECT_TRUE (settings.empty());
        return "refused: " + result.getErrorMessage().toStdString();
    }

    std::string text;

    for (const auto& setting : settings)
    {
        text += setting.name.toStdString() + "=";

        switch (setting.type)
        {
            case ordo::XSettings::Setting::Type::integer: text += std::to_string (setting.integer); break;
            case ordo::XSettings::Setting::Type::text: text += "'" + setting.text.toStdString() + "'"; break;
            case ordo::XSettings::Setting::Type::colour: text += "colour"; break;
        }

        text += ";";
    }

    return text;
}
} // namespace

TEST (XSettingsProperty, ReadsWhatAManagerWritesAndRefusesTheRest)
{
    // The same four settings in either byte order, one of each type and a second integer, so both
    // orders must parse to the same string. The DPI is in 1024ths: 196608 is 192 * 1024.
    const auto gnome = [] (bool big)
    {
        return PropertyBytes (big)
            .text ("Net/ThemeName", "Adwaita")
            .integer ("Xft/DPI", 196608)
            .colour ("Gtk/Colour")
            .integer ("Gdk/WindowScalingFactor", 2)
            .get();
    };
    const auto whole = gnome (false);

    struct Case
    {
        const char* what;
        std::vector<juce::uint8> bytes;
        std::string expected;
    };

    // Faults are not all treated alike. A name that is not UTF-8 refuses the whole property, while
    // such a text merely becomes empty and the next setting is still read. Bytes beyond the
    // announced count are ignored, but a count beyond the bytes is refused at the first setting
    // that is missing, so 2 and 2^32-1 give the same message.
    const Case cases[] = {
        { "little-endian", whole,
          "Net/ThemeName='Adwaita';Xft/DPI=196608;Gtk/Colour=colour;Gdk/WindowScalingFactor=2;" },
        { "big-endian", gnome (true),
          "Net/ThemeName='Adwaita';Xft/DPI=196608;Gtk/Colour=colour;Gdk/WindowScalingFactor=2;" },
        { "no settings", PropertyBytes().get(), "" },
        { "a negative integer", PropertyBytes().integer ("Xft/DPI", -1).get(), "Xft/DPI=-1;" },
        { "names of 1 to 4 bytes are padded",
          PropertyBytes().integer ("A", 1).integer ("BB", 2).integer ("CCC", 3).integer ("DDDD", 4).get(),
          "A=1;BB=2;CCC=3;DDDD=4;" },
        { "bytes after the last setting", PropertyBytes().integer ("A", 1).raw ({ 9, 9, 9 }).get(), "A=1;" },
        { "empty", {}, "refused: the settings end inside their header" },
        { "a header cut short", cut (PropertyBytes().get(), 1), "refused: the settings end inside their header" },
        { "only the byte order", { 0 }, "refused: the settings end inside their header" },
        { "byte order flag 2", PropertyBytes (false, 2).integer ("A", 1).get(),
          "refused: the settings name no byte order (2)" },
        { "byte order flag 'l'", PropertyBytes (false, 'l').get(), "refused: the settings name no byte order (108)" },
        { "the last value cut short", cut (whole, 1), "refused: the settings end inside setting 4" },
        { "a count above the settings", PropertyBytes().integer ("A", 1).setCount (2).get(),
          "refused: the settings end inside setting 2" },
        { "a count of 2^32-1", PropertyBytes().integer ("A", 1).setCount (0xffffffffu).get(),
          "refused: the settings end inside setting 2" },
        { "a name longer than the property",
          []
          {
              PropertyBytes p;
              p.raw ({ 0, 0 });
              // The name claims 65535 bytes and only four follow. The type and its padding byte
              // are written raw, because head() would state the true length.
              p.card16 (0xffff);
              return p.raw ({ 'X', 0, 0, 0 }).setCount (1).get();
          }(),
          "refused: the settings end inside setting 1" },
        { "a text of 2^32-1 bytes",
          []
          {
              PropertyBytes p;
              p.head (1, "Net/ThemeName");
              // A length of 2^32-1 rounded up to a multiple of four wraps to 0 in 32 bits, so the
              // length has to be checked without such a wrap for this case to be refused.
              return p.raw ({ 0xff, 0xff, 0xff, 0xff, 'A', 0, 0, 0 }).setCount (1).get();
          }(),
          "refused: the settings end inside setting 1" },
        { "a text without its padding", cut (PropertyBytes().text ("Net/ThemeName", "Adwaita").get(), 1),
          "refused: the settings end inside setting 1" },
        { "a name that is not UTF-8", PropertyBytes().integer ("Xft/DPI\xff", 1).get(),
          "refused: the name of setting 1 is not UTF-8" },
        { "a text that is not UTF-8", PropertyBytes().text ("Net/ThemeName", "Th\xe9me").integer ("Xft/DPI", 5).get(),
          "Net/ThemeName='';Xft/DPI=5;" },
        { "an unknown type", PropertyBytes().integer ("A", 1).raw ({ 3, 0, 0, 0, 0, 0, 0, 0 }).setCount (2).get(),
          "refused: setting 2 has an unknown type (3)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parsed (c.bytes), c.expected) << c.what;
}

TEST (DesktopScaleSources, TheFirstSourceThatStatesAScaleCounts)
{
    using Setting = ordo::XSettings::Setting;
    const auto integer = [] (const char* name, juce::int64 value) {
        return Setting { name, Setting::Type::integer, value, {} };
    };

    struct Case
    {
        const char* what;
        // No value means that there are no XSETTINGS at all, which differs from a list that holds
        // settings but states no scale.
        std::optional<std::vector<Setting>> xsettings;
        const char* resources;
        const char* gdkScale;
        const char* gdkDpiScale;
        double factor;
        const char* source;
    };

    using List = std::vector<Setting>;
    // A DPI counts relative to 96: 144 * 1024 / 1024 / 96 is 1.5. The window scale is not
    // multiplied in, as 192 dpi with scale 2 stays 2.0. Unusable values fall through to the next
    // source: a DPI of 0x7fffffff lets Xft.dpi decide. 97 / 96 is about 1.01 and comes out as 1.0,
    // yet the source is still Xft.dpi and not "none". The two GDK values do multiply: 2 * 0.75 is
    // 1.5.
    const Case cases[] = {
        { "nothing stated", std::nullopt, "", "", "", 1.0, "none" },
        { "XSETTINGS Xft/DPI 144", List { integer ("Xft/DPI", 144 * 1024) }, "", "", "", 1.5, "XSETTINGS" },
        { "XSETTINGS 192 dpi and window scale 2",
          List { integer ("Xft/DPI", 192 * 1024), integer ("Gdk/WindowScalingFactor", 2) }, "", "", "", 2.0,
          "XSETTINGS" },
        { "XSETTINGS window scale 2, text at 96 dpi",
          List { integer ("Xft/DPI", 96 * 1024), integer ("Gdk/WindowScalingFactor", 2) }, "", "", "", 2.0,
          "XSETTINGS" },
        { "XSETTINGS window scale alone", List { integer ("Gdk/WindowScalingFactor", 2) }, "", "", "", 2.0,
          "XSETTINGS" },
        { "XSETTINGS beat Xft.dpi and GDK_SCALE", List { integer ("Xft/DPI", 120 * 1024) }, "Xft.dpi:\t192\n", "2", "",
          1.25, "XSETTINGS" },
        { "XSETTINGS without a scale: Xft.dpi", List { Setting { "Net/ThemeName", Setting::Type::text, 0, "X" } },
          "Xft.dpi:\t144\n", "", "", 1.5, "Xft.dpi" },
        { "XSETTINGS with an absurd DPI: Xft.dpi", List { integer ("Xft/DPI", 0x7fffffff) }, "Xft.dpi: 192", "", "",
          2.0, "Xft.dpi" },
        { "XSETTINGS with a zero window scale", List { integer ("Gdk/WindowScalingFactor", 0) }, "", "", "", 1.0,
          "none" },
        { "Xft.dpi among other resources", std::nullopt, "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", "", "",
          2.0, "Xft.dpi" },
        { "Xft.dpi beats GDK_SCALE", std::nullopt, "Xft.dpi: 144", "2", "", 1.5, "Xft.dpi" },
        { "Xft.dpi 97 stays 100 %", std::nullopt, "Xft.dpi: 97", "", "", 1.0, "Xft.dpi" },
        { "Xft.dpi 120.0", std::nullopt, "Xft.dpi: 120.0", "", "", 1.25, "Xft.dpi" },
        { "Xft.dpi not a number: GDK_SCALE", std::nullopt, "Xft.dpi: high", "2", "", 2.0, "GDK_SCALE" },
        { "Xft.dpi of a million: nothing", std::nullopt, "Xft.dpi: 1000000", "", "", 1.0, "none" },
        { "Xft.dpi negative", std::nullopt, "Xft.dpi: -192", "", "", 1.0, "none" },
        { "another program's dpi is not Xft.dpi", std::nullopt, "Other.dpi: 192\nXft.dpix: 192", "", "", 1.0, "none" },
        { "GDK_SCALE 2", std::nullopt, "", "2", "", 2.0, "GDK_SCALE" },
        { "GDK_SCALE 2, GDK_DPI_SCALE 0.75", std::nullopt, "", "2", "0.75", 1.5, "GDK_SCALE" },
        { "GDK_DPI_SCALE alone", std::nullopt, "", "", "1.5", 1.5, "GDK_SCALE" },
        { "GDK_SCALE not whole", std::nullopt, "", "1.5", "", 1.0, "none" },
        { "GDK_SCALE 100", std::nullopt, "", "100", "", 1.0, "none" },
        { "GDK_SCALE empty", std::nullopt, "", "", "", 1.0, "none" },
    };

    for (const auto& c : cases)
    {
        // The braces fill the sources by position, and three of them are plain strings, so
        // swapping two would still compile.
        const auto scale = ordo::DesktopScale::from ({ c.xsettings, c.resources, c.gdkScale, c.gdkDpiScale });
        EXPECT_DOUBLE_EQ (scale.factor, c.factor) << c.what;
        EXPECT_EQ (scale.source, c.source) << c.what;
    }
}

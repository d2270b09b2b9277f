#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ordo
{
/*  The settings a Linux desktop's settings manager publishes on the X server
    (the _XSETTINGS_SETTINGS property of the window that owns the selection
    _XSETTINGS_S0): the desktop's text resolution ("Xft/DPI", in 1024ths of
    a dot per inch) and window scale ("Gdk/WindowScalingFactor") among them.

    parse() reads the property's bytes as the manager wrote them: a header
    (byte order, serial, number of settings) and the settings one after the
    other, each a type, a name, a serial and an integer, a text or a colour,
    in the byte order the header names. The bytes come from another program,
    so nothing in them is trusted: a count is never used to reserve memory,
    every length is checked against what is left, and a property that is cut
    short, names no known byte order or holds a type of setting this reader
    cannot step over is refused whole, and so is a name that is not UTF-8; a
    text that is not UTF-8 reads as the empty text.

    Pure; any thread.
*/
struct XSettings
{
    struct Setting
    {
        enum class Type
        {
            integer,
            text,
            colour
        };

        juce::String name;
        Type type = Type::integer;
        juce::int64 integer = 0; // the value of an integer setting (a signed 32-bit number)
        juce::String text;       // the value of a text setting
    };

    /** Fills settings with the settings in the bytes, in their order; fails,
        saying why (and leaving settings empty), when the bytes are no whole
        settings property.
    */
    static juce::Result parse (const void* data, size_t size, std::vector<Setting>& settings);

    /** The integer setting of this name; nullptr when there is none (or it
        is no integer).
    */
    static const Setting* findInteger (const std::vector<Setting>& settings, const juce::String& name);
};
} // namespace ordo

#pragma once

#include "XSettings.h"

#include <optional>

namespace ordo
{
/*  How much larger than at 96 dots per inch the desktop wants windows drawn,
    from what a Linux desktop states, first found first:

    1. its settings manager (XSETTINGS): the larger of "Xft/DPI" / 96 and
       "Gdk/WindowScalingFactor". A desktop that scales every window by two
       states both (Xft/DPI 192 and 2); one that only enlarges its text
       states a resolution; one whose manager sets the window scale alone
       still scales every window by it.
    2. the X resource Xft.dpi (what xrdb loaded): its value / 96.
    3. the environment: GDK_SCALE (a whole number) times GDK_DPI_SCALE.
    4. otherwise 100 %.

    A value that is no number, or gives a scale outside 50 % to 400 %, is no
    statement: the next source is asked. The scale is rounded to an eighth,
    so that a screen measured at 97 or 100 dpi stays at 100 % and the
    editor's pictures are drawn pixel for pixel.

    Pure; any thread. DesktopScaleReader gathers the sources from the X
    server.
*/
struct DesktopScale
{
    /** What the desktop states, as read. */
    struct Sources
    {
        std::optional<std::vector<XSettings::Setting>> xsettings; // none: no settings manager runs
        juce::String resources;                                   // the X server's resource text (xrdb)
        juce::String gdkScale;                                    // GDK_SCALE, empty when unset
        juce::String gdkDpiScale;                                 // GDK_DPI_SCALE, empty when unset
    };

    double factor = 1.0; // 1.0 is 96 dpi, 2.0 is 192 dpi
    juce::String source; // where it came from, for a message: "XSETTINGS", "Xft.dpi", "GDK_SCALE" or "none"

    static DesktopScale from (const Sources& sources);

    /** The value of the resource Xft.dpi in an X resource text (lines of
        "name: value"); empty when it has none.
    */
    static juce::String xftDpiResource (const juce::String& resources);

    static constexpr double smallest = 0.5, largest = 4.0;
};
} // namespace ordo

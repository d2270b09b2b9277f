#pragma once

#include "DesktopScale.h"

namespace ordo
{
/*  Gathers what the desktop states about its scale (see DesktopScale) from
    the X server named by DISPLAY and from the environment: the settings
    manager's property, when a program owns the selection _XSETTINGS_S0, and
    the resource text on the root window (RESOURCE_MANAGER, what xrdb sets).

    It opens a connection of its own for the moment of reading, through the
    X library that the window system has loaded (none is linked: a tool that
    never asks needs no X library). Without a display, or without the
    library, only the environment is read. X errors met while reading (the
    manager quitting in between) are taken as "nothing stated" there.

    Called once at start-up, on the message thread (it swaps the X library's
    error handler while it reads).
*/
struct DesktopScaleReader
{
    static DesktopScale::Sources readSources();

    /** DesktopScale::from (readSources()). */
    static DesktopScale read();

    /** The most read of the settings property: far above what any desktop
        publishes (a few KiB).
    */
    static constexpr long largestProperty = 256 * 1024;
};
} // namespace ordo

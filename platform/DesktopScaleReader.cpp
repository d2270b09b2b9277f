#include "DesktopScaleReader.h"

#if JUCE_WINDOWS

namespace ordo
{
// Windows tells each window its scale, and the framework follows it: nothing
// else states one there.
DesktopScale::Sources DesktopScaleReader::readSources()
{
    return {};
}

DesktopScale DesktopScaleReader::read()
{
    return DesktopScale::from (readSources());
}
} // namespace ordo

#else

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <type_traits>

namespace ordo
{
namespace
{
/** The few X library functions the reading needs, found in the loaded library. */
struct XLibrary
{
    XLibrary()
    {
        handle = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        const auto find = [this] (auto& function, const char* name)
        { function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (handle, name)); };

        find (openDisplay, "XOpenDisplay");
        find (closeDisplay, "XCloseDisplay");
        find (internAtom, "XInternAtom");
        find (getSelectionOwner, "XGetSelectionOwner");
        find (getWindowProperty, "XGetWindowProperty");
        find (freeData, "XFree");
        find (defaultRootWindow, "XDefaultRootWindow");
        find (setErrorHandler, "XSetErrorHandler");
        find (sync, "XSync");
    }

    ~XLibrary()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    bool usable() const
    {
        return openDisplay != nullptr && closeDisplay != nullptr && internAtom != nullptr &&
               getSelectionOwner != nullptr && getWindowProperty != nullptr && freeData != nullptr &&
               defaultRootWindow != nullptr && setErrorHandler != nullptr && sync != nullptr;
    }

    void* handle = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
    Window (*getSelectionOwner) (Display*, Atom) = nullptr;
    int (*getWindowProperty) (
        Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*, unsigned char**) =
        nullptr;
    int (*freeData) (void*) = nullptr;
    Window (*defaultRootWindow) (Display*) = nullptr;
    XErrorHandler (*setErrorHandler) (XErrorHandler) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
};

bool errorWhileReading = false;

int noteError (Display*, XErrorEvent*)
{
    errorWhileReading = true;
    return 0;
}

/** The bytes of an 8-bit property of the window; nullopt when it has none. */
std::optional<juce::MemoryBlock> readProperty (const XLibrary& x, Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, bytesLeft = 0;
    unsigned char* data = nullptr;

    errorWhileReading = false;
    const auto status = x.getWindowProperty (display, window, property, 0, DesktopScaleReader::largestProperty / 4,
                                             False, AnyPropertyType, &type, &format, &items, &bytesLeft, &data);
    x.sync (display, False);
    std::optional<juce::MemoryBlock> bytes;

    if (status == Success && ! errorWhileReading && data != nullptr && format == 8)
        bytes = juce::MemoryBlock (data, (size_t) items);

    if (data != nullptr)
        x.freeData (data);

    return bytes;
}
} // namespace

DesktopScale::Sources DesktopScaleReader::readSources()
{
    DesktopScale::Sources sources;
    sources.gdkScale = juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {});
    sources.gdkDpiScale = juce::SystemStats::getEnvironmentVariable ("GDK_DPI_SCALE", {});

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return sources;

    const XLibrary x;

    if (! x.usable())
        return sources;

    auto* display = x.openDisplay (nullptr);

    if (display == nullptr)
        return sources;

    const auto previousHandler = x.setErrorHandler (noteError);

    // The settings live on the manager's window, which may go away between
    // finding it and reading it: then there is no manager.
    if (const auto manager = x.getSelectionOwner (display, x.internAtom (display, "_XSETTINGS_S0", False));
        manager != None)
    {
        if (const auto bytes = readProperty (x, display, manager, x.internAtom (display, "_XSETTINGS_SETTINGS", False)))
        {
            std::vector<XSettings::Setting> settings;

            if (XSettings::parse (bytes->getData(), bytes->getSize(), settings).wasOk())
                sources.xsettings = std::move (settings);
        }
    }

    if (const auto bytes = readProperty (x, display, x.defaultRootWindow (display), XA_RESOURCE_MANAGER))
        sources.resources =
            juce::String::fromUTF8 (static_cast<const char*> (bytes->getData()), (int) bytes->getSize());

    x.setErrorHandler (previousHandler);
    x.closeDisplay (display);
    return sources;
}

DesktopScale DesktopScaleReader::read()
{
    return DesktopScale::from (readSources());
}
} // namespace ordo

#endif

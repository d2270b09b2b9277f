#include "WindowManagerAtoms.h"

#if defined(__linux__)
#include <dlfcn.h>
#endif

#if defined(__linux__)
namespace
{
// The X library's calls, with its Display* and Atom as opaque types: the
// framework loads the library at run time, and so does this.
using OpenDisplay = void* (*) (const char*);
using InternAtoms = int (*) (void*, char**, int, int, unsigned long*);
} // namespace
#endif

void createWindowManagerAtoms()
{
#if defined(__linux__)
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
        return;

    const auto open = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
    const auto intern = reinterpret_cast<InternAtoms> (dlsym (library, "XInternAtoms"));

    if (open != nullptr && intern != nullptr)
    {
        if (auto* display = open (nullptr))
        {
            // Those the framework looks up for a window with the system's
            // title bar (not the ones for a window without decorations).
            const char* const names[] = { "WM_PROTOCOLS",
                                          "WM_TAKE_FOCUS",
                                          "WM_DELETE_WINDOW",
                                          "WM_CHANGE_STATE",
                                          "WM_STATE",
                                          "_NET_WM_PING",
                                          "_NET_WM_WINDOW_TYPE",
                                          "_NET_WM_WINDOW_TYPE_NORMAL",
                                          "_NET_WM_WINDOW_TYPE_COMBO",
                                          "_NET_WM_STATE",
                                          "_NET_WM_STATE_HIDDEN",
                                          "_NET_WM_STATE_FULLSCREEN",
                                          "_NET_WM_ALLOWED_ACTIONS",
                                          "_NET_FRAME_EXTENTS",
                                          "_NET_WORKAREA",
                                          "_MOTIF_WM_HINTS" };
            constexpr int count = (int) (sizeof (names) / sizeof (names[0]));
            unsigned long atoms[count] {};

            // False: create those that are missing. The connection stays
            // open for the life of the process: an X server whose last
            // client leaves starts afresh and forgets every name, and the
            // framework has not connected yet.
            intern (display, const_cast<char**> (names), count, 0, atoms);
            return;
        }
    }

    dlclose (library);
#endif
}

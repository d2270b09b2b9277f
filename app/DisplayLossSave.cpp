#include "DisplayLossSave.h"

#if defined(_WIN32)

// Windows has no display connection to lose: the end of a session comes as
// messages to the window, which the framework turns into a quit, and the
// settings are saved on the way out as usual.
void runBeforeTheDisplayIsLost (std::function<void()>) {}

#else

#include <dlfcn.h>
#include <utility>

namespace
{
// The X library's XIOErrorHandler, with its Display* as an opaque pointer.
using IOErrorHandler = int (*) (void*);
using SetIOErrorHandler = IOErrorHandler (*) (IOErrorHandler);

IOErrorHandler previousHandler = nullptr;

std::function<void()>& lastFunction()
{
    static std::function<void()> function;
    return function;
}

int displayLost (void* display)
{
    // Once: the framework's handler may lead to more X calls that fail too.
    if (auto last = std::exchange (lastFunction(), nullptr))
        last();

    return previousHandler != nullptr ? previousHandler (display) : 0;
}
} // namespace

void runBeforeTheDisplayIsLost (std::function<void()> lastWords)
{
    // The framework loads the X library at run time; only a library already
    // loaded is looked at, none is loaded here.
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

    if (library == nullptr)
        return;

    if (auto* set = reinterpret_cast<SetIOErrorHandler> (dlsym (library, "XSetIOErrorHandler")))
    {
        lastFunction() = std::move (lastWords);
        previousHandler = set (displayLost);
    }

    // The framework holds the library open; this only drops our reference.
    dlclose (library);
}

#endif

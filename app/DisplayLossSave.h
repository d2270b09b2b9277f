#pragma once

#include <functional>

/*  When the connection to the X server breaks (the user logs out, the
    server dies), the X library ends the process from inside whatever call
    noticed it: the application's shutdown never runs. This hooks the X
    library's I/O error handler so that a last function (saving the
    settings) runs first; the framework's own handler then runs as before.

    Installed once, on the message thread, after the main window exists (the
    framework loads the X library and sets its own handlers with the first
    window). The hook runs on the thread whose X call broke, which for the
    editor is the message thread. Does nothing where no X library is loaded.
*/
void runBeforeTheDisplayIsLost (std::function<void()> lastWords);

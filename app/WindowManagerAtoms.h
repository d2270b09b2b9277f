#pragma once

/*  The names a window manager gives the X server at its start (WM_PROTOCOLS,
    _NET_WM_STATE, _NET_FRAME_EXTENTS, ...), created before the framework
    opens its display.

    The framework looks these names up without creating them and hands the
    server "None" where one is missing, which the server answers with a
    BadAtom error that the framework prints on the terminal, dozens of times
    a minute, on a server without a window manager (a bare X server, a
    kiosk session, a test display). Created first, such a server looks as
    every desktop does. Called once, on the main thread, before the
    application starts; does nothing without a display.
*/
void createWindowManagerAtoms();

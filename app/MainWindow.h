#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The one top-level window, holding the editor screen. It has a native
    title bar with minimise and close buttons only, cannot be resized by the
    user and is always the size of the editor's layout: a size the window
    system gives it (a window manager's resize or maximise) is given back.
    Its native window is made only once the editor is in it. Escape anywhere
    in the window ends the application.

    Everything is drawn at the desktop's scale (DesktopScale: 1.5 at 144
    dpi) times the user's zoom, which the model keeps between runs: Ctrl+=
    (or Ctrl++) and Ctrl+- step it between 100 % and 200 %, Ctrl+0 goes back
    to 100 %, the desktop's own scale. The window grows and shrinks with it,
    about its centre. The scale is the framework's global one, so the
    editor's dialogs and menus follow it too.

    Message thread only.
*/
class MainWindow final : public juce::DocumentWindow
{
public:
    /** desktopScale: what the desktop states (1.0 at 96 dpi). */
    explicit MainWindow (const juce::String& title, double desktopScale = 1.0);

    bool keyPressed (const juce::KeyPress& key) override;

    /** Steps the zoom by this many steps (negative: smaller), within its
        range; false when it was at that end already.
    */
    bool stepZoom (int steps);

    /** Back to the desktop's own scale; false when it was there already. */
    bool resetZoom();

    /** The scale the window is drawn at: the desktop's times the zoom. */
    double getScale() const;

    /** Makes the framework draw every window at this scale (1.0: one pixel
        per unit), whatever factor of its own it found for the display.
    */
    static void useScale (double scale);

    /** With ORDO_REPORT_FIRST_PAINT set in the environment, the first time
        the whole window has been drawn prints "ordo-editor: first paint at T"
        on standard error, T being the monotonic clock in seconds (what
        CLOCK_MONOTONIC says, as a benchmark reads it before it starts us).
    */
    void paintOverChildren (juce::Graphics& g) override;
    void closeButtonPressed() override;

    /** The menu-bar model. It has no menus of its own; item 100 of the
        application menu, where a system has one, opens the About box.
    */
    class MenuBar final : public juce::MenuBarModel
    {
    public:
        juce::StringArray getMenuBarNames() override;
        juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
        void menuItemSelected (int itemId, int topLevelMenuIndex) override;
    };

private:
    /** The zoom changed in the model: the scale follows, the window keeps its centre. */
    void followZoom();

    const double desktopScale;
    bool firstPaintToReport = false;
    MenuBar menuBar;
    juce::PopupMenu extraMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The one top-level window, holding the editor screen. It has a native
    title bar with minimise and close buttons only, cannot be resized by the
    user and is always the size of the editor's layout: a size the window
    system gives it (a window manager's resize or maximise) is given back.
    Its native window is made only once the editor is in it. Escape anywhere
    in the window ends the application. Message thread only.
*/
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& title);

    bool keyPressed (const juce::KeyPress& key) override;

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
    bool firstPaintToReport = false;
    MenuBar menuBar;
    juce::PopupMenu extraMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

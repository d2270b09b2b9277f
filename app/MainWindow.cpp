#include "MainWindow.h"

#include "AboutComponent.h"
#include "editor/ContentComponent.h"
#include "platform/PreciseWait.h"

#include <OrdoImages.h>

#include <cstdio>

MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colour (0xffeeeeee), minimiseButton | closeButton, false)
{
    // The native window is made only once the editor is in it, at its size
    // and place. Made at once, it would be made at the framework's first
    // size of a window (128 x 128) and then resized and moved: under a
    // window manager each of those is a request the manager carries out
    // later, and the window reads its size back from the X server at every
    // configure event, so a start could take a size from half way through
    // (1010 x 128) for its own.
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    firstPaintToReport = juce::SystemStats::getEnvironmentVariable ("ORDO_REPORT_FIRST_PAINT", {}).isNotEmpty();

    // The window follows every size change of the editor (its layouts).
    setContentOwned (new ContentComponent(), true);

    centreWithSize (getWidth(), getHeight());
    addToDesktop();

    // The editor screen takes the keyboard, not the window: when the window
    // is activated the focus goes on to the screen, whose keys then work
    // before anything was clicked. Keys it does not use (Escape) come back
    // up here.
    setWantsKeyboardFocus (false);
    setVisible (true);

    // The window's own icon (_NET_WM_ICON): a window manager that does not
    // find the desktop entry (a run from the build folder, a session
    // without one) shows it. The native title bar's peer takes it.
    if (auto* peer = getPeer())
        peer->setIcon (juce::ImageCache::getFromMemory (OrdoImages::ordoeditor_png, OrdoImages::ordoeditor_pngSize));

    // Drawn at once rather than at the next turn of the framework's repaint
    // timer: the user is waiting for this window.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();

    if (auto* content = getContentComponent(); content != nullptr && content->isShowing())
        content->grabKeyboardFocus();
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        juce::JUCEApplication::quit();
        return true;
    }

    return juce::Component::keyPressed (key);
}

void MainWindow::paintOverChildren (juce::Graphics&)
{
    // Called once the window and everything in it has been drawn into the
    // window's image, which goes to the screen at the end of the same call:
    // the moment the user sees the editor, told to bench/run.
    if (! firstPaintToReport)
        return;

    firstPaintToReport = false;
    std::fprintf (stderr, "ordo-editor: first paint at %.6f\n", ordo::PreciseWait::now());
    std::fflush (stderr);
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

//==============================================================================
juce::StringArray MainWindow::MenuBar::getMenuBarNames()
{
    return {};
}

juce::PopupMenu MainWindow::MenuBar::getMenuForIndex (int, const juce::String&)
{
    return {};
}

void MainWindow::MenuBar::menuItemSelected (int itemId, int topLevelMenuIndex)
{
    if (itemId == 100 && topLevelMenuIndex < 0)
        AboutComponent::launch (true);
}

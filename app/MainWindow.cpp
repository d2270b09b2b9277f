#include "MainWindow.h"

#include "AboutComponent.h"
#include "editor/ContentComponent.h"
#include "model/MiraProX.h"
#include "platform/PreciseWait.h"

#include <OrdoImages.h>

#include <cstdio>

namespace
{
int zoomPercent()
{
    auto* model = MiraProX::getInstanceWithoutCreating();
    return model != nullptr ? model->getZoomPercent() : MiraProX::Impl::smallestZoom;
}
} // namespace

MainWindow::MainWindow (const juce::String& title, double desktop)
    : juce::DocumentWindow (title, juce::Colour (0xffeeeeee), minimiseButton | closeButton, false)
    , desktopScale (desktop)
{
    // The native window is made only once the editor is in it, at its size
    // and place. Made at once, it would be made at the framework's first
    // size of a window (128 x 128) and then resized and moved: under a
    // window manager each of those is a request the manager carries out
    // later, and the window reads its size back from the X server at every
    // configure event, so a start could take a size from half way through
    // (1010 x 128) for its own.

    // Before anything is sized: the window's first size is already the
    // scaled one.
    useScale (getScale());
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    firstPaintToReport = juce::SystemStats::getEnvironmentVariable ("ORDO_REPORT_FIRST_PAINT", {}).isNotEmpty();

    // The window follows every size change of the editor (its layouts).
    auto* editor = new ContentComponent();
    // The screen asks for the About box; the application opens it.
    editor->onAboutRequested = [] { AboutComponent::launch (false); };
    setContentOwned (editor, true);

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

    // The zoom keys, which the editor screen hands on: with Ctrl held the key
    // code is the key's own character (= for both = and +), with Shift also
    // held it may be the typed one.
    if (const auto modifiers = key.getModifiers(); modifiers.isCommandDown() && ! modifiers.isAltDown())
    {
        const auto code = key.getKeyCode();

        if (code == '=' || code == '+' || code == juce::KeyPress::numberPadAdd)
        {
            stepZoom (1);
            return true;
        }

        if (code == '-' || code == juce::KeyPress::numberPadSubtract)
        {
            stepZoom (-1);
            return true;
        }

        if (code == '0' || code == juce::KeyPress::numberPad0)
        {
            resetZoom();
            return true;
        }
    }

    return juce::Component::keyPressed (key);
}

double MainWindow::getScale() const
{
    return desktopScale * zoomPercent() / 100.0;
}

void MainWindow::useScale (double scale)
{
    auto& desktop = juce::Desktop::getInstance();

    // With a window manager the framework multiplies the global factor by a
    // display factor of its own (a settings manager's window scale, or one
    // guessed from the monitor's size in millimetres): only the product
    // reaches the screen, so the global factor makes up the difference.
    auto own = 1.0;

    if (const auto* display = desktop.getDisplays().getPrimaryDisplay();
        display != nullptr && desktop.getGlobalScaleFactor() > 0.0f)
        own = display->scale / desktop.getGlobalScaleFactor();

    if (own <= 0.0)
        own = 1.0;

    desktop.setGlobalScaleFactor ((float) (scale / own));
}

bool MainWindow::stepZoom (int steps)
{
    auto* model = MiraProX::getInstanceWithoutCreating();

    if (model == nullptr || ! model->setZoomPercent (model->getZoomPercent() + steps * MiraProX::Impl::zoomStep))
        return false;

    followZoom();
    return true;
}

bool MainWindow::resetZoom()
{
    auto* model = MiraProX::getInstanceWithoutCreating();

    if (model == nullptr || ! model->setZoomPercent (MiraProX::Impl::smallestZoom))
        return false;

    followZoom();
    return true;
}

void MainWindow::followZoom()
{
    // In the editor's units the window keeps its size; its centre stays
    // where it was on the screen, in the screen's pixels.
    const auto width = getWidth();
    const auto height = getHeight();
    const auto oldScale = (double) juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto centre = getScreenBounds().getCentre().toDouble() * oldScale;

    useScale (getScale());

    const auto newScale = (double) juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto newCentre = (centre / newScale).roundToInt();
    auto bounds = juce::Rectangle<int> (width, height).withCentre (newCentre);

    // The title bar stays on the screen.
    bounds.setPosition (juce::jmax (0, bounds.getX()), juce::jmax (0, bounds.getY()));
    setBounds (bounds);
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

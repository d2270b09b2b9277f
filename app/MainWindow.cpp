#include "MainWindow.h"

namespace
{
constexpr int editorWidth = 1010;
constexpr int editorHeight = 670;

/** Stands in the window until the editor screen lives there. */
class EmptyEditorArea final : public juce::Component
{
public:
    EmptyEditorArea() { setSize (editorWidth, editorHeight); }
};
} // namespace

MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colour (0xffeeeeee), minimiseButton | closeButton, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new EmptyEditorArea(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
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

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The one top-level window. It has a native title bar with minimise and
    close buttons only, cannot be resized by the user and follows the size of
    its content. Escape anywhere in the window ends the application.
    Message thread only.
*/
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& title);

    bool keyPressed (const juce::KeyPress& key) override;
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

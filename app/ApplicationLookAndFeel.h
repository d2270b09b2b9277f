#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The application's default look: the framework's own, except that plain
    text in the default font uses a face loaded before the window existed
    (see TypefacePreloader), so that the first drawing of the window does not
    load it again. Every other font, bold ones included, is found as the
    framework finds it. Message thread only.
*/
class ApplicationLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    ApplicationLookAndFeel() = default;

    /** From now on, fonts with the name and style of the given font use the
        given face (which must be what the framework picks for that font).
    */
    void usePreloadedFace (const juce::Font& font, juce::Typeface::Ptr face);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    juce::String preloadedName, preloadedStyle;
    juce::Typeface::Ptr preloadedFace;
};

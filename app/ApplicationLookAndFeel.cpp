/*
 * Keeps one loaded face under its font's name and style, and hands it out for requests that match
 * both.
 */
#include "ApplicationLookAndFeel.h"

void ApplicationLookAndFeel::usePreloadedFace (const juce::Font& font, juce::Typeface::Ptr face)
{
    preloadedName = font.getTypefaceName();
    preloadedStyle = font.getTypefaceStyle();
    preloadedFace = std::move (face);
}

juce::Typeface::Ptr ApplicationLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Height is not compared, so the one face serves every text size.
    if (preloadedFace != nullptr && font.getTypefaceName() == preloadedName &&
        font.getTypefaceStyle() == preloadedStyle)
        return preloadedFace;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

#include "app/ApplicationLookAndFeel.h"
#include "app/TypefacePreloader.h"

#include <gtest/gtest.h>

/*  The text face is loaded on another thread while the editor waits for the
    display, and the application's look hands it out for plain text in the
    default font: it must be the very face the framework would have picked,
    and every other font must still be found as the framework finds it.
*/
namespace
{
struct DefaultLookGuard
{
    ~DefaultLookGuard()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
};
} // namespace

TEST (StartupFace, PlainTextInTheDefaultFontUsesTheFaceLoadedBeforehand)
{
    TypefacePreloader preloader;
    const auto face = preloader.take();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (preloader.take(), nullptr) << "the face is handed over once";

    const auto frameworks = juce::Font::getDefaultTypefaceForFont (TypefacePreloader::probe());
    EXPECT_EQ (face->getName(), frameworks->getName());
    EXPECT_EQ (face->getStyle(), frameworks->getStyle());
    EXPECT_EQ (face->getStringWidth ("Firmware Upgrade C#(-1)"),
               frameworks->getStringWidth ("Firmware Upgrade C#(-1)"));

    ApplicationLookAndFeel look;
    look.usePreloadedFace (TypefacePreloader::probe(), face);
    const DefaultLookGuard guard;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::Typeface::clearTypefaceCache();

    // Any size of the plain default font: the same face, not a second load.
    EXPECT_EQ (juce::Font (13.0f).getTypefacePtr(), face);
    EXPECT_EQ (juce::Font (50.0f).getTypefacePtr(), face);

    // Bold is found as before, and really is bold.
    const auto bold = juce::Font (13.0f, juce::Font::bold);
    const auto boldFace = bold.getTypefacePtr();
    ASSERT_NE (boldFace, nullptr);
    EXPECT_NE (boldFace, face);
    EXPECT_EQ (boldFace->getStyle(), juce::Font::getDefaultTypefaceForFont (bold)->getStyle());
}

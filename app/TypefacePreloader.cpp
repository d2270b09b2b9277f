/*
 * Keeps the whole load inside the thread's function and passes the result through face: the thread
 * writes it last, and take joins before reading it.
 */
#include "TypefacePreloader.h"

TypefacePreloader::TypefacePreloader()
    : loader (
          [this, font = probe()]
          {
              auto loaded = juce::Font::getDefaultTypefaceForFont (font);

              // Asking for the width of every printable character loads
              // each one, with its kerning pairs.
              juce::String printable;

              for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
                  printable += juce::String::charToString (c);

              if (loaded != nullptr)
                  loaded->getStringWidth (printable);

              face = std::move (loaded);
          })
{
}

TypefacePreloader::~TypefacePreloader()
{
    // A std::thread destroyed while still joinable ends the process.
    if (loader.joinable())
        loader.join();
}

juce::Font TypefacePreloader::probe()
{
    return juce::Font (14.0f);
}

juce::Typeface::Ptr TypefacePreloader::take()
{
    if (loader.joinable())
        loader.join();

    // Leaves face null, so a second call skips the join and returns nullptr.
    return std::exchange (face, nullptr);
}

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <thread>

/*  Loads the editor's text face on a thread of its own while the message
    thread waits for the display at start-up.

    Loading a face scans the font folders, and every character drawn for the
    first time asks the font file for its kerning against all the others:
    together a good part of the time before the window can be drawn, and work
    that needs no display. The constructor starts it; take() waits for it
    and hands the face over, loaded with every printable ASCII character.

    The face is exactly the one the framework would pick for a plain font of
    the default sans-serif name (probe()). Nothing else may use the
    framework's fonts until take() has returned, since the font folder list it
    fills is not guarded against two threads. Constructed, taken and destroyed
    on the message thread.
*/
class TypefacePreloader final
{
public:
    TypefacePreloader();
    ~TypefacePreloader();

    /** The font whose face is loaded: the framework's default font. */
    static juce::Font probe();

    /** Waits for the loading thread, then gives its face (once; nullptr
        afterwards).
    */
    juce::Typeface::Ptr take();

private:
    juce::Typeface::Ptr face;
    std::thread loader;

    JUCE_DECLARE_NON_COPYABLE (TypefacePreloader)
};

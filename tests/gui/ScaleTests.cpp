/*
 * Runs the scale reader, the main window and the model against a desktop that the tests fake
 * themselves. A second X connection publishes settings and resources, the code under test reads
 * them, and the same connection then measures the window that results. The first three tests skip
 * without a display, while the last two work on the settings file and on an in-memory snapshot.
 * Resources, environment variables, zoom and window scale all outlive a single test, so helpers
 * and fixture put them back on destruction or in TearDown.
 */
#include "EditorFixture.h"

#include "app/MainWindow.h"
#include "platform/DesktopScaleReader.h"

#include <OrdoImages.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef KeyPress // the X library's event name, not the framework's class

#include <cstdlib>

/*  The editor at the desktop's scale and the user's zoom: what the desktop
    states, read from the X server as a desktop states it; the window's size
    in the screen's pixels; the zoom keys, their ends, the zoom kept between
    runs; and the product pictures drawn sharp on a scaled screen.
*/
namespace
{
// With no X server JUCE has an empty display list, so the primary display is null and the caller
// skips its test.
bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** A connection of the test's own to the X server, playing the desktop: a
    settings manager, the resources xrdb loads.
*/
class Desktop
{
public:
    // A null name makes Xlib take the server from DISPLAY. The result is null when that fails, so
    // connected() must be checked before any method that talks to the server.
    Desktop()
        : display (XOpenDisplay (nullptr))
    {
    }

    ~Desktop()
    {
        // A failed ASSERT on connected() still runs this destructor, and the calls below need a
        // live connection.
        if (display == nullptr)
            return;

        stopManager();
        // A property on the root window stays on the server after the connection closes, so it has
        // to be deleted explicitly or later readers would still find this scale.
        setResources ({});
        XCloseDisplay (display);
    }

    bool connected() const { return display != nullptr; }

    /** A settings manager that publishes these bytes. */
    void startManager (const std::vector<unsigned char>& bytes)
    {
        // Only one manager window is tracked, so an earlier one goes before its handle is
        // overwritten.
        stopManager();
        const auto root = DefaultRootWindow (display);
        // The window is never mapped; it exists to hold the property and to own the selection.
        manager = XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
        const auto settings = XInternAtom (display, "_XSETTINGS_SETTINGS", False);
        // The bytes are in place before the selection is claimed, so a reader that finds an owner
        // also finds its settings. Format 8 keeps the server from swapping bytes, as the data
        // states its own byte order.
        XChangeProperty (display, manager, settings, settings, 8, PropModeReplace, bytes.data(), (int) bytes.size());
        XSetSelectionOwner (display, XInternAtom (display, "_XSETTINGS_S0", False), manager, CurrentTime);
        // The reader uses another connection, so the requests must have been carried out by the
        // server, not just queued here, before this returns.
        XSync (display, False);
    }

    void stopManager()
    {
        // Makes the call harmless when nothing was started, as in table rows without a manager and
        // in the destructor.
        if (manager == None)
            return;

        XSetSelectionOwner (display, XInternAtom (display, "_XSETTINGS_S0", False), None, CurrentTime);
        XDestroyWindow (display, manager);
        manager = None;
        XSync (display, False);
    }

    /** The root window's resource text, as xrdb leaves it; empty deletes it. */
    void setResources (const std::string& text)
    {
        const auto root = DefaultRootWindow (display);

        if (text.empty())
            XDeleteProperty (display, root, XA_RESOURCE_MANAGER);
        else
            XChangeProperty (display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (text.data()), (int) text.size());

        XSync (display, False);
    }

    /** The size of a window in the screen's pixels. */
    juce::Point<int> sizeOf (void* window)
    {
        ::Window root = None;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        XSync (display, False);
        // Asks the server itself, so the answer is in physical pixels and does not depend on the
        // framework's own idea of its scale.
        XGetGeometry (display, (::Window) window, &root, &x, &y, &width, &height, &border, &depth);
        return { (int) width, (int) height };
    }

private:
    Display* display;
    ::Window manager = None;
};

/** A settings property of integer settings, little-endian, as a manager writes it. */
std::vector<unsigned char> settingsProperty (std::initializer_list<std::pair<std::string, int>> settings)
{
    // The leading 0 declares little-endian order and three bytes of padding follow. The serial and
    // the number of settings come next, making a 12-byte header.
    std::vector<unsigned char> bytes { 0, 0, 0, 0 };
    const auto card32 = [&bytes] (juce::uint32 value)
    {
        // Lowest byte first: 144 * 1024 is 0x24000 and becomes 00 40 02 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((unsigned char) (value >> (8 * i)));
    };

    card32 (1);
    card32 ((juce::uint32) settings.size());

    for (const auto& [name, value] : settings)
    {
        // Type 0 marks an integer setting; after one unused byte comes the name's length in 16
        // bits, low byte first.
        bytes.insert (bytes.end(), { 0, 0, (unsigned char) name.size(), (unsigned char) (name.size() >> 8) });
        bytes.insert (bytes.end(), name.begin(), name.end());
        // Pads the name to a multiple of four: the 7 letters of "Xft/DPI" get one zero. The outer
        // % 4 turns the 4 that a length of 8 would give into none.
        bytes.insert (bytes.end(), (4 - name.size() % 4) % 4, 0);
        card32 (1);
        card32 ((juce::uint32) value);
    }

    return bytes;
}

/** Sets an environment variable for the life of the object (unset when empty). */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const std::string& value)
        : name (variableName)
    {
        // The old value is copied because the pointer from getenv may not survive the setenv or
        // unsetenv that follows.
        if (const auto* old = std::getenv (name))
            previous = old;

        set (value.empty() ? std::nullopt : std::optional<std::string> (value));
    }

    // Puts back the old value, or unsets the variable if it had none, which is why previous is
    // optional and not just an empty string.
    ~ScopedEnvironment() { set (previous); }

private:
    void set (const std::optional<std::string>& value)
    {
        if (value.has_value())
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }

    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name;
    std::optional<std::string> previous;
};

/** The editor's main window on a fresh model, at zoom 100 % again afterwards. */
class Scale : public EditorFixture
{
protected:
    void SetUp() override { model().setZoomPercent (100); }

    // useScale is static, so the scale is set back here for tests that build no window of their
    // own.
    void TearDown() override
    {
        model().setZoomPercent (100);
        MainWindow::useScale (1.0);
    }

    static juce::KeyPress ctrl (int keyCode, bool shift = false)
    {
        return juce::KeyPress (keyCode,
                               shift ? juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier
                                     : juce::ModifierKeys::commandModifier,
                               0);
    }
};
} // namespace

TEST_F (Scale, TheDesktopsScaleComesFromEachOfItsSources)
{
    if (! haveDisplay())
        GTEST_SKIP()
            << "the desktop states its scale on the X server: this test needs an X display (run it under Xvfb)";

    Desktop desktop;
    ASSERT_TRUE (desktop.connected());
    desktop.stopManager();

    struct Case
    {
        const char* what;
        std::optional<std::vector<unsigned char>> manager;
        std::string resources;
        std::string gdkScale;
        double factor;
        const char* source;
    };

    // Xft/DPI counts in 1024ths of a dpi and 96 dpi is a factor of 1, so 144 * 1024 gives 1.5.
    // Rows that fill several sources give them different factors to show which wins: in the third,
    // the manager's 2 beats 1.5 from Xft.dpi and 3 from GDK_SCALE. The property cut short ends
    // inside its serial, and the reader must move on to 120 / 96 = 1.25.
    const Case cases[] = {
        { "nothing stated", std::nullopt, "", "", 1.0, "none" },
        { "a manager at 144 dpi", settingsProperty ({ { "Xft/DPI", 144 * 1024 } }), "", "", 1.5, "XSETTINGS" },
        { "a manager scaling windows by 2",
          settingsProperty ({ { "Xft/DPI", 192 * 1024 }, { "Gdk/WindowScalingFactor", 2 } }), "Xft.dpi:\t144\n", "3",
          2.0, "XSETTINGS" },
        { "the resource Xft.dpi 192", std::nullopt, "Xft.antialias:\t1\nXft.dpi:\t192\n", "3", 2.0, "Xft.dpi" },
        { "a manager without a scale, then Xft.dpi", settingsProperty ({ { "Net/DoubleClickTime", 400 } }),
          "Xft.dpi:\t144\n", "", 1.5, "Xft.dpi" },
        { "a manager's property cut short, then Xft.dpi", std::vector<unsigned char> { 0, 0, 0, 0, 1, 0 },
          "Xft.dpi:\t120\n", "", 1.25, "Xft.dpi" },
        { "GDK_SCALE 2", std::nullopt, "", "2", 2.0, "GDK_SCALE" },
    };

    for (const auto& c : cases)
    {
        if (c.manager.has_value())
            desktop.startManager (*c.manager);
        else
            desktop.stopManager();

        desktop.setResources (c.resources);
        const ScopedEnvironment gdkScale ("GDK_SCALE", c.gdkScale);
        // Unset so that a value from the session running the tests cannot affect the result; both
        // variables are restored at the end of each round.
        const ScopedEnvironment gdkDpiScale ("GDK_DPI_SCALE", "");

        const auto scale = ordo::DesktopScaleReader::read();
        EXPECT_DOUBLE_EQ (scale.factor, c.factor) << c.what;
        EXPECT_EQ (scale.source, c.source) << c.what;
    }
}

TEST_F (Scale, TheWindowIsAsLargeAsTheDesktopsScaleMakesIt)
{
    if (! haveDisplay())
        GTEST_SKIP() << "a window's size on the screen: this test needs an X display (run it under Xvfb)";

    Desktop desktop;
    ASSERT_TRUE (desktop.connected());

    for (const auto& [scale, width, height] :
         { std::tuple { 1.0, 1010, 670 }, std::tuple { 1.5, 1515, 1005 }, std::tuple { 2.0, 2020, 1340 } })
    {
        // Built anew each round and destroyed before the next, so each size comes from the scale
        // passed in here.
        MainWindow window ("Ordo", scale);
        EXPECT_EQ (desktop.sizeOf (window.getWindowHandle()), juce::Point<int> (width, height)) << "scale " << scale;

        // In the editor's own units nothing changed.
        EXPECT_EQ (window.getContentComponent()->getWidth(), 1010);
        EXPECT_EQ (window.getContentComponent()->getHeight(), 670);
    }
}

TEST_F (Scale, TheZoomKeysStepTheZoomWithinItsRange)
{
    if (! haveDisplay())
        GTEST_SKIP() << "the window's size on the screen: this test needs an X display (run it under Xvfb)";

    Desktop desktop;
    ASSERT_TRUE (desktop.connected());
    MainWindow window ("Ordo", 1.5);
    auto& content = *dynamic_cast<ContentComponent*> (window.getContentComponent());

    struct Step
    {
        const char* what;
        juce::KeyPress key;
        int zoom;
    };

    // The rows depend on their order, each starting from the zoom the one before left, with the
    // first at the 100 from SetUp. At either end the key is still taken, though the zoom stays
    // put.
    const Step steps[] = {
        { "Ctrl+=", ctrl ('='), 125 },
        { "Ctrl++ (Shift and =)", ctrl ('+', true), 150 },
        { "Ctrl and the keypad's +", ctrl (juce::KeyPress::numberPadAdd), 175 },
        { "Ctrl+= to the top", ctrl ('='), 200 },
        { "Ctrl+= past the top", ctrl ('='), 200 },
        { "Ctrl+-", ctrl ('-'), 175 },
        { "Ctrl and the keypad's -", ctrl (juce::KeyPress::numberPadSubtract), 150 },
        { "Ctrl+0, back to the desktop's scale", ctrl ('0'), 100 },
        { "Ctrl+- past the bottom", ctrl ('-'), 100 },
    };

    for (const auto& step : steps)
    {
        // The screen hands the key on to the window, which takes it.
        EXPECT_FALSE (content.keyPressed (step.key)) << step.what;
        EXPECT_TRUE (window.keyPressed (step.key)) << step.what;
        EXPECT_EQ (model().getZoomPercent(), step.zoom) << step.what;

        // Zoom multiplies the desktop's scale: at 125 it is 1.5 * 1.25 = 1.875, so 1010 by 670
        // becomes 1894 by 1256 after rounding.
        const auto scale = 1.5 * step.zoom / 100.0;
        EXPECT_EQ (desktop.sizeOf (window.getWindowHandle()),
                   juce::Point<int> (juce::roundToInt (1010 * scale), juce::roundToInt (670 * scale)))
            << step.what;
        EXPECT_EQ (content.getWidth(), 1010) << step.what;
        EXPECT_EQ (content.getHeight(), 670) << step.what;
    }

    // + and - without Ctrl stay the number box's.
    EXPECT_TRUE (content.keyPressed (juce::KeyPress ('+', 0, '+')));
    EXPECT_EQ (model().getZoomPercent(), 100);
}

TEST_F (Scale, TheZoomIsKeptBetweenRuns)
{
    struct Case
    {
        const char* what;
        std::optional<juce::String> stored; // none: set through the model
        int zoom;
    };

    // Stored text that is not exactly one of the steps falls back to 100. "130" lies within the
    // range but between steps, and "150%" would pass if only its leading digits were read.
    const Case cases[] = {
        { "set by the keys", std::nullopt, 175 },      { "a step", juce::String ("125"), 125 },
        { "not a step", juce::String ("130"), 100 },   { "past the top", juce::String ("300"), 100 },
        { "not a number", juce::String ("big"), 100 }, { "a number and more", juce::String ("150%"), 100 },
    };

    for (const auto& c : cases)
    {
        // Rows with stored text start from 100, so a zoom left by an earlier row cannot be
        // mistaken for the one read back.
        model().setZoomPercent (c.stored.has_value() ? 100 : c.zoom);

        if (c.stored.has_value())
        {
            // What another run wrote, beside the mappings.
            auto store = juce::PropertiesFile (model().getSettingsFile(), MiraProX::Impl::settingsOptions());
            store.setValue ("zoom", *c.stored);
            ASSERT_TRUE (store.saveIfNeeded()) << c.what;
        }

        // A second model on the same settings file stands in for the next start; its zoom is
        // checked after restoreModes.
        MiraProX::Impl nextRun;
        ASSERT_TRUE (nextRun.restoreModes().wasOk()) << c.what;
        EXPECT_EQ (nextRun.getZoomPercent(), c.zoom) << c.what;
    }
}

TEST_F (Scale, ThePictureIsDrawnPixelForPixelAtTwiceTheSize)
{
    auto& content = screen();
    content.setBounds (0, 0, 1010, 670);

    for (const auto compact : { false, true })
    {
        // The layout is chosen before the picture's bounds are asked for, so that they belong to
        // the picture compared below.
        content.setCompactLayout (compact);
        const auto picture = content.getPictureBounds();
        const auto shot = content.createComponentSnapshot (picture, true, 2.0f);
        const auto large =
            compact ? juce::ImageCache::getFromMemory (OrdoImages::miraex2x_png, OrdoImages::miraex2x_pngSize)
                    : juce::ImageCache::getFromMemory (OrdoImages::mirapro2x_png, OrdoImages::mirapro2x_pngSize);
        // The loop uses the large picture's coordinates for both images, so a difference in size
        // must stop the test first.
        ASSERT_EQ (shot.getWidth(), large.getWidth());
        ASSERT_EQ (shot.getHeight(), large.getHeight());
        // Differences are counted and checked once, so a shifted picture gives one failure instead
        // of one per pixel.
        int different = 0;

        // Where the picture is opaque, the screen shows its pixels as they are.
        for (int y = 0; y < large.getHeight(); ++y)
            for (int x = 0; x < large.getWidth(); ++x)
                if (const auto expected = large.getPixelAt (x, y); expected.getAlpha() == 255)
                    different += shot.getPixelAt (x, y) != expected ? 1 : 0;

        EXPECT_EQ (different, 0) << (compact ? "compact" : "full") << " layout";
    }
}

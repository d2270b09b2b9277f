#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

/*  ordo_draw_images: draws the images that the editor embeds and the
    application icon, so they can be redrawn from source.

        ordo_draw_images OUTPUT_FOLDER [--preview FILE]

    writes into OUTPUT_FOLDER (normally resources/):

        logo.png         175 x 51   the Ordo logo, shown at half size top left
        mirapro.png      165 x 54   the MiraPro unit, full layout
        miraex.png       177 x 58   the MiraEx unit, compact layout
        mirapro-2x.png   330 x 108  the same pictures drawn twice as large, for
        miraex-2x.png    354 x 116  a screen scaled by 150 % and more
        ordo-editor.png  256 x 256  the application icon
        icons/ordo-editor-SIZE.png  the icon at 16, 22, 24, 32, 48, 64 and 128

    --preview FILE also writes a picture of the top of the editor screen with
    the images placed as the editor places them (the logo at half size, each
    product picture centred over the channel strips), for checking a redraw.

    Every image has a transparent background and sits on the editor's light
    grey panel. Lettering comes from the system's sans-serif font (FreeType),
    so a machine with other fonts draws slightly different letters. Runs
    without a display.
*/
namespace
{
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

// The editor screen around the images: window, panel and its border.
const juce::Colour windowColour { 0xffeeeeee };
const juce::Colour panelColour { 0xffc8c8c8 };
const juce::Colour panelBorderColour { 0xffbbbbbb };

// Ordo's own colours.
const juce::Colour ink { 0xff24272c };
const juce::Colour accentLight { 0xfff28a3c };
const juce::Colour accentDark { 0xffb44c14 };

// The hardware: a dark anodised body with light printing.
const juce::Colour bodyTop { 0xff3d4148 };
const juce::Colour bodyBottom { 0xff23262b };
const juce::Colour bodyEdge { 0xff121315 };
const juce::Colour bodyHighlight { 0xff676c75 };
const juce::Colour printing { 0xffe4e7eb };
const juce::Colour slotColour { 0xff08090a };
const juce::Colour capColour { 0xffe9ebee };
const juce::Colour knobLight { 0xff8a9098 };
const juce::Colour knobDark { 0xff41454c };
const juce::Colour keyGrey { 0xffa9afb7 };
const juce::Colour recKey { 0xffe2452f };
const juce::Colour soloKey { 0xfff0b72f };
const juce::Colour muteKey { 0xff4b9be6 };
const juce::Colour playKey { 0xff49b96a };
const juce::Colour displayGlass { 0xff0c2326 };
const juce::Colour displayText { 0xff63d2c6 };

/** Where each channel fader's cap sits, 0 at the bottom and 1 at the top. */
constexpr float faderPositions[] = { 0.55f, 0.72f, 0.42f, 0.63f, 0.84f, 0.5f, 0.68f, 0.36f };

/** Where each knob points, in radians clockwise from straight up. */
constexpr float knobAngles[] = { -1.9f, -0.6f, 0.0f, 1.1f, -1.2f, 0.5f, 2.0f, -0.3f };

//==============================================================================
/** The outline of a text in the system's sans-serif font, at the origin. */
juce::Path textOutline (const juce::String& text, bool bold)
{
    const juce::Font font { juce::Font::getDefaultSansSerifFontName(), 100.0f,
                            bold ? juce::Font::bold : juce::Font::plain };
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline;
}

/** Scales an outline so that its ink is exactly inkHeight tall and places its
    left edge at x and its baseline (the bottom of the capitals) at baseline. */
juce::Path placeText (juce::Path outline, float x, float baseline, float inkHeight)
{
    const auto inkBounds = outline.getBounds();
    const auto scale = inkHeight / inkBounds.getHeight();
    outline.applyTransform (juce::AffineTransform::translation (-inkBounds.getX(), -inkBounds.getBottom())
                                .scaled (scale)
                                .translated (x, baseline));
    return outline;
}

/** A rectangle moved to whole pixels, its size rounded, for crisp small
    shapes: rounding the position once keeps equal shapes equal. */
juce::Rectangle<float> snapped (juce::Rectangle<float> area)
{
    const auto whole = [] (float value) { return std::floor (value + 0.5f); };
    return { whole (area.getX()), whole (area.getY()), whole (area.getWidth()), whole (area.getHeight()) };
}

//==============================================================================
/** Ordo's mark: a rounded square in the accent colour holding three faders
    whose caps rise from left to right, putting things in order. */
void drawMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto size = area.getWidth();
    const auto corner = size * 0.22f;

    g.setGradientFill (
        juce::ColourGradient { accentLight, area.getTopLeft(), accentDark, area.getBottomRight(), false });
    g.fillRoundedRectangle (area, corner);

    // A soft sheen fading out towards the middle.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.16f), area.getY(),
                                                       juce::Colours::white.withAlpha (0.0f), area.getCentreY()));
    g.fillRoundedRectangle (area, corner);

    const auto inner = area.reduced (size * 0.16f, size * 0.16f);
    const auto pitch = inner.getWidth() / 3.0f;
    const auto slotWidth = juce::jmax (1.5f, size * 0.07f);
    const auto capWidth = pitch * 0.86f;
    const auto capHeight = juce::jmax (3.0f, size * 0.17f);
    constexpr float capPositions[] = { 0.18f, 0.5f, 0.82f };

    for (int i = 0; i < 3; ++i)
    {
        const auto centreX = inner.getX() + pitch * (static_cast<float> (i) + 0.5f);
        const juce::Rectangle<float> slot { centreX - slotWidth * 0.5f, inner.getY(), slotWidth, inner.getHeight() };
        g.setColour (accentDark.darker (0.55f));
        g.fillRoundedRectangle (slot, slotWidth * 0.5f);

        const auto travel = inner.getHeight() - capHeight;
        const auto capY = inner.getY() + travel * (1.0f - capPositions[i]);
        const juce::Rectangle<float> cap { centreX - capWidth * 0.5f, capY, capWidth, capHeight };
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillRoundedRectangle (cap.translated (0.0f, size * 0.02f), capHeight * 0.3f);
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (cap, capHeight * 0.3f);
    }
}

/** The logo: the mark and the name "Ordo", in dark lettering for the light
    grey panel. Drawn large enough to stay clean at half size. */
juce::Image drawLogo()
{
    constexpr int width = 175;
    constexpr int height = 51;
    juce::Image image { juce::Image::ARGB, width, height, true };
    juce::Graphics g { image };

    drawMark (g, { 2.0f, 2.0f, 47.0f, 47.0f });

    g.setColour (ink);
    g.fillPath (placeText (textOutline ("Ordo", true), 60.0f, 41.0f, 32.0f));
    return image;
}

//==============================================================================
/** The body of a unit: a dark rounded slab with a light top edge. */
void drawBody (juce::Graphics& g, juce::Rectangle<float> area)
{
    constexpr float corner = 4.0f;
    g.setGradientFill (juce::ColourGradient::vertical (bodyTop, area.getY(), bodyBottom, area.getBottom()));
    g.fillRoundedRectangle (area, corner);

    g.setColour (bodyHighlight);
    g.drawHorizontalLine (juce::roundToInt (area.getY()) + 1, area.getX() + corner, area.getRight() - corner);

    g.setColour (bodyEdge);
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);
}

/** The product name printed on a unit: "Mira" in light printing and the
    model in the accent colour, with its capitals capHeight tall. */
void drawProductName (juce::Graphics& g, const juce::String& model, float x, float baseline, float capHeight)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font { juce::Font::getDefaultSansSerifFontName(), 100.0f, juce::Font::bold },
                          "Mira" + model, 0.0f, 0.0f);

    constexpr int familyLength = 4;
    juce::Path family;
    juce::Path modelName;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        glyphs.getGlyph (i).createPath (i < familyLength ? family : modelName);

    // Scaled by the capital M, so that both names share one size.
    juce::Path capitalOutline;
    glyphs.getGlyph (0).createPath (capitalOutline);
    const auto capital = capitalOutline.getBounds();
    const auto transform = juce::AffineTransform::translation (-capital.getX(), -capital.getBottom())
                               .scaled (capHeight / capital.getHeight())
                               .translated (x, baseline);
    family.applyTransform (transform);
    modelName.applyTransform (transform);

    g.setColour (printing);
    g.fillPath (family);
    g.setColour (accentLight);
    g.fillPath (modelName);
}

/** The unit's display: dark glass showing a short line of glowing
    characters per channel. */
void drawDisplay (juce::Graphics& g, juce::Rectangle<float> area, int channels)
{
    area = snapped (area);
    g.setColour (bodyEdge);
    g.fillRect (area.expanded (1.0f));
    g.setColour (displayGlass);
    g.fillRect (area);

    const auto pitch = area.getWidth() / static_cast<float> (channels);
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto left = area.getX() + pitch * static_cast<float> (channel);
        g.setColour (displayText.withAlpha (channel % 3 == 1 ? 0.55f : 0.9f));
        g.fillRect (snapped ({ left + pitch * 0.2f, area.getCentreY() - 1.0f, pitch * 0.6f, 2.0f }));
    }
}

/** A knob seen from above, pointing at angle (radians clockwise from up). */
void drawKnob (juce::Graphics& g, juce::Point<float> centre, float diameter, float angle)
{
    const auto radius = diameter * 0.5f;
    const auto area = juce::Rectangle<float> { diameter, diameter }.withCentre (centre);

    g.setColour (bodyEdge);
    g.fillEllipse (area.expanded (0.6f));
    g.setGradientFill (juce::ColourGradient { knobLight, area.getTopLeft(), knobDark, area.getBottomRight(), false });
    g.fillEllipse (area);

    const auto tip = centre.getPointOnCircumference (radius * 0.95f, angle);
    const auto base = centre.getPointOnCircumference (radius * 0.25f, angle);
    g.setColour (juce::Colours::white);
    g.drawLine ({ base, tip }, juce::jmax (1.0f, diameter * 0.13f));
}

/** A key: a small lit rectangle. */
void drawKey (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    area = snapped (area);
    g.setColour (bodyEdge);
    g.fillRect (area.translated (0.0f, 1.0f));
    g.setColour (colour);
    g.fillRect (area);

    if (area.getHeight() >= 3.0f)
    {
        g.setColour (colour.brighter (0.35f));
        g.fillRect (area.withHeight (1.0f));
    }
}

/** A fader: a dark slot and a light cap at position (0 bottom, 1 top). */
void drawFader (
    juce::Graphics& g, juce::Rectangle<float> travel, float position, float capWidth, float capHeight, juce::Colour cap)
{
    const auto centreX = travel.getCentreX();
    const auto slot = snapped ({ centreX - 1.0f, travel.getY(), 2.0f, travel.getHeight() });
    g.setColour (slotColour);
    g.fillRect (slot);

    const auto capY = travel.getY() + (travel.getHeight() - capHeight) * (1.0f - position);
    const auto capArea = snapped ({ centreX - capWidth * 0.5f, capY, capWidth, capHeight });
    g.setColour (bodyEdge);
    g.fillRect (capArea.translated (0.0f, 1.0f));
    g.setGradientFill (juce::ColourGradient::vertical (cap, capArea.getY(), cap.darker (0.5f), capArea.getBottom()));
    g.fillRect (capArea);
    g.setColour (slotColour.withAlpha (0.6f));
    g.fillRect (capArea.withY (capArea.getCentreY() - 0.5f).withHeight (1.0f).reduced (1.0f, 0.0f));
}

/** The jog wheel: a large dark wheel with a ring and a finger dimple. */
void drawJogWheel (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    const auto area = juce::Rectangle<float> { diameter, diameter }.withCentre (centre);
    g.setColour (bodyEdge);
    g.fillEllipse (area.expanded (1.0f));
    g.setGradientFill (
        juce::ColourGradient { knobDark.brighter (0.3f), area.getTopLeft(), slotColour, area.getBottomRight(), false });
    g.fillEllipse (area);

    g.setColour (knobLight.withAlpha (0.8f));
    g.drawEllipse (area.reduced (1.5f), 1.0f);

    const auto hub = area.reduced (diameter * 0.3f);
    g.setGradientFill (juce::ColourGradient { knobLight, hub.getTopLeft(), knobDark, hub.getBottomRight(), false });
    g.fillEllipse (hub);

    const auto dimple = juce::Rectangle<float> { diameter * 0.16f, diameter * 0.16f }.withCentre (
        centre.getPointOnCircumference (diameter * 0.31f, 0.8f));
    g.setColour (slotColour);
    g.fillEllipse (dimple);
}

/** The sizes of the parts of a channel strip, in pixels. */
struct StripSizes
{
    float knob;
    float keyWidth;
    float keyHeight;
    float keyGap; // between the two keys of a row
    float gap;    // between the rows
    float capWidth;
    float capHeight;
};

/** One channel strip from top to bottom: a knob, two rows of two keys
    (REC and SOLO, MUTE and SEL) and a fader. */
void drawChannelStrip (juce::Graphics& g, juce::Rectangle<float> strip, int index, const StripSizes& sizes)
{
    const auto slot = static_cast<size_t> (index);
    auto area = strip;

    const auto knobArea = area.removeFromTop (sizes.knob + 1.0f);
    drawKnob (g, knobArea.getCentre(), sizes.knob, knobAngles[slot]);
    area.removeFromTop (sizes.gap + 1.0f);

    const juce::Colour keyColours[2][2] = { { recKey, soloKey }, { muteKey, keyGrey } };
    for (const auto& row : keyColours)
    {
        auto keyRow = area.removeFromTop (sizes.keyHeight);
        area.removeFromTop (sizes.gap);
        const auto keysWidth = sizes.keyWidth * 2.0f + sizes.keyGap;
        auto keys = keyRow.withSizeKeepingCentre (keysWidth, sizes.keyHeight);
        drawKey (g, keys.removeFromLeft (sizes.keyWidth), row[0]);
        drawKey (g, keys.removeFromRight (sizes.keyWidth), row[1]);
    }

    drawFader (g, area.withTrimmedBottom (1.0f), faderPositions[slot], sizes.capWidth, sizes.capHeight, capColour);
}

/** Eight channel strips side by side, `pitch` apart, starting at `area`'s left. */
void drawChannelStrips (juce::Graphics& g, juce::Rectangle<float> area, float pitch, const StripSizes& sizes)
{
    for (int s = 0; s < 8; ++s)
        drawChannelStrip (g, area.withX (area.getX() + pitch * static_cast<float> (s)).withWidth (pitch), s, sizes);
}

/** An empty picture of width x height units, scale pixels per unit, and
    a context that draws on it in units. */
struct ScaledCanvas
{
    ScaledCanvas (int width, int height, int scale)
        : image (juce::Image::ARGB, width * scale, height * scale, true)
        , g (image)
    {
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
    }

    juce::Image image;
    juce::Graphics g;
};

/** The full layout's picture: the MiraPro with its eight channel strips, the
    master fader and the transport section with the jog wheel. Drawn in the
    editor's units, at scale pixels per unit: the whole-unit places of the
    small shapes stay whole pixels at every scale. */
juce::Image drawMiraPro (int scale)
{
    constexpr int width = 165;
    constexpr int height = 54;
    ScaledCanvas canvas { width, height, scale };
    auto& g = canvas.g;

    drawBody (g, { 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height) });
    drawProductName (g, "Pro", 6.0f, 11.0f, 7.0f);
    drawDisplay (g, { 52.0f, 4.0f, 61.0f, 7.0f }, 5);

    constexpr StripSizes sizes { 7.0f, 4.0f, 2.0f, 2.0f, 1.0f, 8.0f, 4.0f };
    drawChannelStrips (g, { 5.0f, 14.0f, 12.0f, 38.0f }, 12.0f, sizes);

    // The master fader, with an accent cap.
    drawFader (g, { 103.0f, 25.0f, 12.0f, 26.0f }, 0.7f, 8.0f, 4.0f, accentLight);

    // The transport section behind a groove.
    g.setColour (bodyEdge);
    g.fillRect (119, 4, 1, height - 8);
    g.setColour (bodyHighlight.withAlpha (0.6f));
    g.fillRect (120, 4, 1, height - 8);

    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 5; ++column)
            drawKey (
                g, { 124.0f + 7.5f * static_cast<float> (column), 5.0f + 4.0f * static_cast<float> (row), 6.0f, 2.0f },
                keyGrey);

    const juce::Colour transportColours[] = { keyGrey, keyGrey, keyGrey, playKey, recKey };
    for (int column = 0; column < 5; ++column)
        drawKey (g, { 124.0f + 7.5f * static_cast<float> (column), 15.0f, 6.0f, 3.0f },
                 transportColours[static_cast<size_t> (column)]);

    drawJogWheel (g, { 142.0f, 36.5f }, 24.0f);
    return canvas.image;
}

/** The compact layout's picture: the MiraEx, eight channel strips only, at
    scale pixels per unit. */
juce::Image drawMiraEx (int scale)
{
    constexpr int width = 177;
    constexpr int height = 58;
    ScaledCanvas canvas { width, height, scale };
    auto& g = canvas.g;

    drawBody (g, { 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height) });
    drawProductName (g, "Ex", 7.0f, 12.0f, 8.0f);
    drawDisplay (g, { 63.0f, 4.0f, 106.0f, 8.0f }, 8);

    constexpr StripSizes sizes { 9.0f, 6.0f, 3.0f, 2.0f, 1.0f, 12.0f, 5.0f };
    drawChannelStrips (g, { 4.5f, 15.0f, 21.0f, 41.0f }, 21.0f, sizes);
    return canvas.image;
}

/** The application icon: Ordo's mark on its own, with a soft shadow. Drawn
    at 256 x 256 and scaled as a drawing for the smaller sizes, which stay
    sharper than a scaled-down picture.
*/
juce::Image drawIcon (int size)
{
    juce::Image image { juce::Image::ARGB, size, size, true };
    juce::Graphics g { image };
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (size) / 256.0f));

    const juce::Rectangle<float> area { 16.0f, 12.0f, 224.0f, 224.0f };
    juce::Path outline;
    outline.addRoundedRectangle (area, area.getWidth() * 0.22f);
    juce::DropShadow { juce::Colours::black.withAlpha (0.35f), 12, { 0, 6 } }.drawForPath (g, outline);

    drawMark (g, area);
    return image;
}

//==============================================================================
/** The top of the editor screen in both layouts, one above the other, with
    the images placed and scaled as the editor draws them. */
juce::Image drawPreview (const juce::Image& logo, const juce::Image& fullLayout, const juce::Image& compactLayout)
{
    constexpr int width = 1010;
    constexpr int rowHeight = 100;
    juce::Image preview { juce::Image::ARGB, width, rowHeight * 2, true };
    juce::Graphics g { preview };

    const juce::Image* pictures[] = { &fullLayout, &compactLayout };
    const int screenWidths[] = { 1010, 760 };

    for (size_t row = 0; row < 2; ++row)
    {
        juce::Graphics::ScopedSaveState state { g };
        g.setOrigin (0, rowHeight * static_cast<int> (row));
        g.reduceClipRegion (0, 0, screenWidths[row], rowHeight);

        g.fillAll (windowColour);
        const juce::Rectangle<float> panel { 12.0f, 12.0f, static_cast<float> (screenWidths[row]) - 24.0f, 570.0f };
        g.setColour (panelColour);
        g.fillRoundedRectangle (panel, 15.0f);
        g.setColour (panelBorderColour);
        g.drawRoundedRectangle (panel, 15.0f, 2.0f);

        g.drawImage (logo, 24, 24, logo.getWidth() / 2, logo.getHeight() / 2, 0, 0, logo.getWidth(), logo.getHeight());

        const auto& picture = *pictures[row];
        g.drawImageAt (picture, 92 + (556 - picture.getWidth()) / 2, 24);
    }

    return preview;
}

/** The icon theme's sizes below 256 x 256 (resources/CMakeLists.txt installs them). */
constexpr int iconSizes[] = { 16, 22, 24, 32, 48, 64, 128 };

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return false;

    if (file.exists() && ! file.deleteFile())
        return false;

    juce::FileOutputStream stream { file };
    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, stream))
        return false;

    stream.flush();
    return stream.getStatus().wasOk();
}

const char* const usageText = R"(Usage: ordo_draw_images OUTPUT_FOLDER [--preview FILE]

Draws Ordo's images into OUTPUT_FOLDER (normally resources/): logo.png,
mirapro.png, miraex.png (and both at twice the size, -2x.png) and the application icon ordo-editor.png, with its
smaller sizes in icons/.
--preview FILE also writes the top of the editor screen with the images in
place, for checking them.
)";
} // namespace

int main (int argc, char* argv[])
{
    juce::String outputFolder;
    juce::String previewFile;

    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8 (argv[i]);

        if (argument == "--help" || argument == "-h")
        {
            std::cout << usageText;
            return 0;
        }

        if (argument == "--preview" && i + 1 < argc)
        {
            previewFile = juce::String::fromUTF8 (argv[++i]);
        }
        else if (argument.startsWith ("-") || outputFolder.isNotEmpty())
        {
            std::cerr << "ordo_draw_images: unexpected argument '" << argument << "'\n" << usageText;
            return exitUsage;
        }
        else
        {
            outputFolder = argument;
        }
    }

    if (outputFolder.isEmpty())
    {
        std::cerr << usageText;
        return exitUsage;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (outputFolder);
    if (! folder.createDirectory())
    {
        std::cerr << "ordo_draw_images: cannot create " << folder.getFullPathName() << "\n";
        return exitFailure;
    }

    const auto logo = drawLogo();
    const auto fullLayout = drawMiraPro (1);
    const auto compactLayout = drawMiraEx (1);

    std::vector<std::pair<juce::File, juce::Image>> outputs {
        { folder.getChildFile ("logo.png"), logo },
        { folder.getChildFile ("mirapro.png"), fullLayout },
        { folder.getChildFile ("miraex.png"), compactLayout },
        { folder.getChildFile ("mirapro-2x.png"), drawMiraPro (2) },
        { folder.getChildFile ("miraex-2x.png"), drawMiraEx (2) },
        { folder.getChildFile ("ordo-editor.png"), drawIcon (256) }
    };

    // The icon in the other sizes of the desktop's icon theme.
    for (const int size : iconSizes)
        outputs.emplace_back (folder.getChildFile ("icons/ordo-editor-" + juce::String (size) + ".png"),
                              drawIcon (size));

    if (previewFile.isNotEmpty())
        outputs.emplace_back (juce::File::getCurrentWorkingDirectory().getChildFile (previewFile),
                              drawPreview (logo, fullLayout, compactLayout));

    for (const auto& [file, image] : outputs)
    {
        if (! writePng (image, file))
        {
            std::cerr << "ordo_draw_images: cannot write " << file.getFullPathName() << "\n";
            return exitFailure;
        }

        std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    }

    return 0;
}

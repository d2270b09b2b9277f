/*
 * Checks the editor's main screen against literal values, using real widgets that the fixture
 * hands out by strip or key number. One test walks a table of modes and compares the text of each
 * listed control; the next checks that captioned buttons stay blank themselves. The rest compare
 * bounds, first inside the mixer and control sections, then for the whole screen in its full and
 * compact layouts, and last after sizes forced on it from outside. Moving or renaming a control
 * therefore means changing the numbers or texts here too.
 */
#include "EditorFixture.h"

/*  What the surface picture shows: each control's text in each mode, read
    from the real widgets, and where everything sits.
*/
namespace
{
class Surface : public EditorFixture
{
protected:
    /** The text a control shows: on itself, or in its caption label. */
    static juce::String shownText (MappableButton& button)
    {
        // The label has to be asked first: knobs, pushes and the jog wheel keep their own button
        // text empty, so reading that would give "" for them.
        if (auto* label = button.getCaptionLabel())
            return label->getText();

        return button.getButtonText();
    }
};
} // namespace

TEST_F (Surface, ControlsShowTheirMessageInEveryMode)
{
    // A row holds a way to find its control, not the control itself, so the lookup happens only
    // when the row runs, after its mode has been chosen.
    struct Row
    {
        int mode;
        const char* control;
        std::function<MappableButton&(Surface&)> widget;
        const char* text;
    };

    // The number is captured by value because the returned function outlives the call that made
    // it.
    const auto recKey = [] (int s)
    {
        return [s] (Surface& t) -> MappableButton& { return *t.strip (s).rec; };
    };
    const auto knob = [] (int s)
    {
        return [s] (Surface& t) -> MappableButton& { return *t.strip (s).knob; };
    };
    const auto push = [] (int s)
    {
        return [s] (Surface& t) -> MappableButton& { return *t.strip (s).push; };
    };
    const auto fader = [] (int s)
    {
        return [s] (Surface& t) -> MappableButton& { return *t.strip (s).fader; };
    };
    const auto keyOf = [] (int k)
    {
        return [k] (Surface& t) -> MappableButton& { return t.key (k); };
    };
    const auto jog = [] (Surface& t) -> MappableButton& { return t.screen().getControlSection().getJogWheelButton(); };
    const auto master = [] (Surface& t) -> MappableButton&
    { return t.screen().getControlSection().getMasterFaderButton(); };

    // Texts are compared character for character, including the space that pads a natural note to
    // the width of a sharp: " C(-1)" beside "C#(-1)". Counting C(-1) as note 0, "D#(2)" is note 3
    // * 12 + 3 = 39. The master follows the eight strips, hence "PB.9".
    const Row rows[] = {
        { modeMackie, "REC 1", recKey (1), " C(-1)" },      { modeMackie, "push 8", push (8), "D#(2)" },
        { modeMackie, "knob 1", knob (1), "CC16" },         { modeMackie, "fader 1", fader (1), "PB.1" },
        { modeMackie, "key 2", keyOf (2), " D(3)" },        { modeMackie, "jog wheel", jog, "CC60" },
        { modeMackie, "master", master, "PB.9" },           { modeLogic, "REC 1", recKey (1), "REC.1" },
        { modeLogic, "push 1", push (1), "Mon1" },          { modeLogic, "key 7", keyOf (7), "Name/ Value" },
        { modeLogic, "key 12", keyOf (12), "Shift" },       { modeLogic, "key 50", keyOf (50), "Down" },
        { modeLogic, "knob 8", knob (8), "CC23" },          { modeLogic, "jog wheel", jog, "CC60" },
        { modeProTools, "knob 1", knob (1), "Pan.1" },      { modeProTools, "fader 8", fader (8), "Vol.8" },
        { modeProTools, "REC 1", recKey (1), "REC.1" },     { modeProTools, "push 1", push (1), "Mon1" },
        { modeProTools, "jog wheel", jog, "Tape Tspt?" },   { modeProTools, "master", master, "Vol.M?" },
        { modeUserDefined, "REC 2", recKey (2), "C#(-1)" }, { modeUserDefined, "fader 8", fader (8), "PB.8" },
    };

    for (const auto& row : rows)
    {
        // All rows share one fixture, so a text left over from the previous row's mode would fail
        // here as well.
        chooseMode (row.mode);
        EXPECT_EQ (shownText (row.widget (*this)), row.text) << modeKeyText (row.mode) << ", " << row.control;
    }
}

// The table test can't notice a captioned button that also has text of its own, since shownText
// prefers the label. This test covers that case.
TEST_F (Surface, CaptionedControlsAreBlankAndStripNumbersStay)
{
    for (int s = 1; s <= MixerSection::numStrips; ++s)
    {
        EXPECT_EQ (strip (s).knob->getButtonText(), "");
        EXPECT_EQ (strip (s).push->getButtonText(), "");
        EXPECT_EQ (strip (s).numberLabel->getText(), "(" + juce::String (s) + ")");
        EXPECT_EQ (strip (s).knob->getName(), "pan" + juce::String (s));
    }

    EXPECT_EQ (screen().getControlSection().getJogWheelButton().getButtonText(), "");
    // No mode is chosen in this test, so this is the text in the mode the fixture starts with.
    EXPECT_EQ (screen().getControlSection().getJogLabel().getText(), "CC60");
    EXPECT_EQ (screen().getControlSection().getName(), "ControlSection");
}

TEST_F (Surface, ChildrenSitAtTheirPlaces)
{
    auto& mixer = screen().getMixerSection();
    auto& controls = screen().getControlSection();

    // Bounds are relative to each control's parent, not to the screen. The strip spacing is not a
    // whole number: strips 1 to 4 span 217 - 24 = 193, but strip 5 is 64 further on. Both fit
    // steps of about 64.33, so a fixed step of 64 would drift.
    const std::pair<juce::Component*, juce::Rectangle<int>> places[] = {
        { strip (1).knobLabel.get(), { 24, 22, 51, 24 } },
        { strip (4).knobLabel.get(), { 217, 22, 51, 24 } },
        { strip (5).knobLabel.get(), { 281, 22, 51, 24 } },
        { strip (6).pushLabel.get(), { 343, 112, 51, 24 } },
        { strip (2).numberLabel.get(), { 85, 320, 51, 24 } },
        { strip (8).numberLabel.get(), { 471, 320, 51, 24 } },
        { strip (8).select.get(), { 472, 280, 51, 25 } },
        { strip (1).fader.get(), { 29, 391, 42, 68 } },
        { &key (1), { 2, 96, 51, 25 } },
        { &key (12), { 136, 125, 51, 25 } },
        { &key (45), { 264, 416, 51, 25 } },
        { &key (50), { 136, 496, 51, 25 } },
        { &controls.getJogWheelButton(), { 343, 429, 96, 96 } },
        { &controls.getJogLabel(), { 344, 528, 96, 32 } },
        { &controls.getMasterFaderButton(), { 2, 435, 42, 68 } },
    };

    for (const auto& [child, bounds] : places)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();

    // Fixed places, whatever the size of the area.
    mixer.setSize (100, 100);
    controls.setSize (100, 100);
    // Both expected x positions, 136 and 217, lie outside an area 100 wide, so a layout that
    // scaled or clamped to the size would be caught.
    EXPECT_EQ (key (12).getBounds(), juce::Rectangle<int> (136, 125, 51, 25));
    EXPECT_EQ (strip (4).knobLabel->getX(), 217);
}

TEST_F (Surface, TheScreenInItsTwoLayouts)
{
    auto& content = screen();

    EXPECT_FALSE (content.isCompactLayout());
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1010, 670));
    EXPECT_EQ (content.getMixerSection().getBounds(), juce::Rectangle<int> (0, 66, 540, 500));
    // Starts at x 540, exactly where the mixer's width ends.
    EXPECT_EQ (content.getControlSection().getBounds(), juce::Rectangle<int> (540, 22, 450, 670));
    EXPECT_EQ (content.getModeBox().getBounds(), juce::Rectangle<int> (25, 605, 200, 22));
    EXPECT_EQ (content.getNumberBox().getBounds(), juce::Rectangle<int> (535, 605, 200, 22));
    EXPECT_EQ (content.getMessageLabel().getBounds(), juce::Rectangle<int> (535, 585, 200, 22));
    EXPECT_EQ (content.getFirmwareButton().getBounds(), juce::Rectangle<int> (35, 637, 94, 23));
    EXPECT_EQ (content.getSaveButton().getBounds(), juce::Rectangle<int> (631, 637, 94, 23));
    // The picture is centred in a band 556 wide that starts at x 92. Integer division rounds down:
    // 391 / 2 = 195, so x is 287. The compact picture is wider, which gives 379 / 2 = 189 and x
    // 281.
    EXPECT_EQ (content.getPictureBounds(), juce::Rectangle<int> (92 + (556 - 165) / 2, 24, 165, 54));
    EXPECT_EQ (content.getAboutBounds(), juce::Rectangle<int> (55, 33, 87, 25));
    EXPECT_EQ (model().getDeviceId(), 79);

    // Switching the layout also switches the device id in the model, from 79 to 89.
    content.setCompactLayout (true);

    EXPECT_EQ (content.getWidth(), 760);
    EXPECT_FALSE (content.getControlSection().isVisible());
    // Checked besides visibility because hiding a component leaves its bounds as they were.
    EXPECT_TRUE (content.getControlSection().getBounds().isEmpty());
    EXPECT_EQ (content.getPictureBounds(), juce::Rectangle<int> (92 + (556 - 177) / 2, 24, 177, 58));
    EXPECT_EQ (model().getDeviceId(), 89);
}

TEST_F (Surface, ASizeFromOutsideNeverMovesTheEditorsOverTheSurface)
{
    auto& content = screen();

    // What the window passes on when a configure event gives it a size that
    // is not the layout's: too short (a size from half way through the
    // window's making), then too large (a maximise).
    for (const auto& [width, height] : { std::pair { 1010, 128 }, std::pair { 1280, 780 } })
    {
        // No message loop runs before the checks, so the screen must be back at its own size by
        // the time this call returns.
        content.setSize (width, height);

        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1010, 670)) << width << " x " << height;
        // The mixer ends at y 566 and the editors begin at 585, so places worked out from a height
        // of 128 would put them over the surface.
        EXPECT_EQ (content.getModeBox().getBounds(), juce::Rectangle<int> (25, 605, 200, 22));
        EXPECT_EQ (content.getMessageLabel().getBounds(), juce::Rectangle<int> (535, 585, 200, 22));
        EXPECT_EQ (content.getSendButton().getBounds(), juce::Rectangle<int> (419, 637, 94, 23));
        EXPECT_EQ (content.getControlSection().getBounds(), juce::Rectangle<int> (540, 22, 450, 670));
    }

    // A click on the product picture after such a size: the compact layout,
    // whole.
    content.setSize (1010, 128);
    content.setCompactLayout (true);

    // The width alone is not enough: the height must return from 128 to 670 as well.
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 760, 670));
    EXPECT_EQ (content.getModeBox().getBounds(), juce::Rectangle<int> (25, 605, 200, 22));
    // The same place as in the full layout; its right edge, 631 + 94 = 725, still fits within 760.
    EXPECT_EQ (content.getSaveButton().getBounds(), juce::Rectangle<int> (631, 637, 94, 23));
}

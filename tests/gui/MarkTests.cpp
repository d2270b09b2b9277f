#include "EditorFixture.h"

#include "model/MappingFile.h"

/*  The marks on the surface: the outline of the selected control, and the
    outline and tooltip of controls that send the same message.
*/
namespace
{
class Marks : public EditorFixture
{
protected:
    /** The colour of a pixel of a child, as the screen draws it now. */
    juce::Colour pixelOf (juce::Component& child, juce::Point<int> local)
    {
        auto& content = screen();
        const auto point = content.getLocalPoint (&child, local);
        const auto image = content.createComponentSnapshot ({ point.x, point.y, 1, 1 });
        return image.getPixelAt (0, 0);
    }

    /** A pixel at the middle of the left edge of a child, inset by this much. */
    juce::Colour leftEdgeOf (juce::Component& child, int inset = 0)
    {
        return pixelOf (child, { inset, child.getHeight() / 2 });
    }

    /** The ids each control says share its message, for the controls that say so. */
    std::map<int, std::vector<int>> marked()
    {
        std::map<int, std::vector<int>> found;

        for (auto* area :
             { (juce::Component*) &screen().getMixerSection(), (juce::Component*) &screen().getControlSection() })
            for (auto* child : area->getChildren())
                if (auto* button = dynamic_cast<MappableButton*> (child);
                    button != nullptr && ! button->getSameMessageAs().isEmpty())
                    found[button->getTargetId()] = { button->getSameMessageAs().begin(),
                                                     button->getSameMessageAs().end() };

        return found;
    }

    void press (juce::juce_wchar key) { screen().keyPressed (juce::KeyPress ((int) key, 0, key)); }

    /** The factory mapping of the user-defined mode sends note 0 on channel 1
        from REC 1 and five keys; more marks are added to these.
    */
    static std::map<int, std::vector<int>> withFactoryMarks (std::map<int, std::vector<int>> more)
    {
        const std::vector<int> group { 1, 41, 49, 50, 51, 52 };

        for (const auto id : group)
        {
            auto& others = more[id];
            for (const auto other : group)
                if (other != id)
                    others.push_back (other);
            std::sort (others.begin(), others.end());
        }

        return more;
    }

    static juce::String setTooltipOf (MappableButton& button) { return button.juce::TextButton::getTooltip(); }

    const juce::Colour selection { MappableButton::selectionMarkColour };
    const juce::Colour sameMessage { MappableButton::sameMessageMarkColour };
};

using Marked = std::map<int, std::vector<int>>;
} // namespace

TEST_F (Marks, TheSelectedControlIsOutlinedAndSoIsItsCaption)
{
    auto& controls = screen().getControlSection();

    struct Row
    {
        const char* name;
        MappableButton& control;
        juce::Component* caption;
    };

    const Row rows[] = {
        { "REC 2", *strip (2).rec, nullptr },
        { "knob 3", *strip (3).knob, strip (3).knobLabel.get() },
        { "push 5", *strip (5).push, strip (5).pushLabel.get() },
        { "fader 4", *strip (4).fader, nullptr },
        { "key 7", key (7), nullptr },
        { "jog wheel", controls.getJogWheelButton(), &controls.getJogLabel() },
        { "master fader", controls.getMasterFaderButton(), nullptr },
    };

    for (const auto& row : rows)
    {
        EXPECT_NE (leftEdgeOf (row.control), selection) << row.name;
        if (row.caption != nullptr)
        {
            EXPECT_NE (leftEdgeOf (*row.caption), selection) << row.name;
        }
    }

    for (const auto& row : rows)
    {
        click (row.control);

        EXPECT_EQ (leftEdgeOf (row.control), selection) << row.name;
        EXPECT_EQ (leftEdgeOf (row.control, MappableButton::markThickness - 1), selection) << row.name;
        EXPECT_EQ (pixelOf (row.control, { row.control.getWidth() / 2, row.control.getHeight() - 1 }), selection)
            << row.name;
        if (row.caption != nullptr)
        {
            EXPECT_EQ (leftEdgeOf (*row.caption), selection) << row.name;
        }

        // Only the selected control is marked.
        for (const auto& other : rows)
        {
            if (&other.control != &row.control)
            {
                EXPECT_NE (leftEdgeOf (other.control), selection) << other.name << " with " << row.name << " selected";
            }
        }
    }
}

TEST_F (Marks, ControlsSendingTheSameMessageAreMarkedUntilTheyDiffer)
{
    chooseMode (modeUserDefined);
    ASSERT_EQ (marked(), withFactoryMarks ({}));
    EXPECT_EQ (key (1).getTooltip(), "Same message as controls 1, 49, 50, 51, 52");

    auto& rec2 = *strip (2).rec; // note 1, channel 1
    auto& rec3 = *strip (3).rec; // note 2
    auto& rec4 = *strip (4).rec; // note 3

    // A key edit makes REC 2 send what REC 3 sends.
    click (rec2);
    press ('+');
    EXPECT_EQ (marked(), withFactoryMarks ({ { 2, { 3 } }, { 3, { 2 } } }));
    EXPECT_EQ (rec3.getTooltip(), "Same message as control 2");
    EXPECT_FALSE (setTooltipOf (rec2).isEmpty());
    EXPECT_EQ (rec2.getTooltip(), setTooltipOf (rec2) + "\nSame message as control 3");

    // A third through the box.
    click (rec4);
    choose (screen().getNumberBox(), 3); // number 2
    EXPECT_EQ (marked(), withFactoryMarks ({ { 2, { 3, 4 } }, { 3, { 2, 4 } }, { 4, { 2, 3 } } }));
    EXPECT_EQ (rec3.getTooltip(), "Same message as controls 2, 4");

    // The outline shows inside the selection's.
    EXPECT_EQ (pixelOf (rec4, { MappableButton::markThickness, rec4.getHeight() / 2 }), sameMessage);
    EXPECT_EQ (pixelOf (rec4, { 0, rec4.getHeight() / 2 }), selection);
    EXPECT_EQ (pixelOf (rec3, { MappableButton::markThickness, rec3.getHeight() / 2 }), sameMessage);

    // Undone by other edits: the marks go with them.
    press ('+');
    EXPECT_EQ (marked(), withFactoryMarks ({ { 2, { 3 } }, { 3, { 2 } } }));
    EXPECT_EQ (rec4.getTooltip(), setTooltipOf (rec4));
    click (rec2);
    choose (screen().getChannelBox(), 2);
    EXPECT_EQ (marked(), withFactoryMarks ({}));
    EXPECT_EQ (rec3.getTooltip(), "");
    EXPECT_NE (pixelOf (rec3, { MappableButton::markThickness, rec3.getHeight() / 2 }), sameMessage);
}

TEST_F (Marks, TheMarksFollowResetModeAndLoad)
{
    chooseMode (modeUserDefined);
    click (*strip (2).rec);
    press ('+');
    const auto recs = withFactoryMarks ({ { 2, { 3 } }, { 3, { 2 } } });
    ASSERT_EQ (marked(), recs);

    // The preset modes are not the user's to fix.
    chooseMode (modeMackie);
    EXPECT_EQ (marked(), Marked {});
    chooseMode (modeUserDefined);
    EXPECT_EQ (marked(), recs);

    press ('r');
    EXPECT_EQ (marked(), withFactoryMarks ({}));

    // A loaded file with a knob and a fader on one pitch channel.
    const juce::TemporaryFile file (".ordo");
    auto map = createMapping (modeUserDefined);
    findControl (map, 91).setProperty (MappingIds::type, "pitch", nullptr);
    findControl (map, 91).setProperty (MappingIds::chan, 8, nullptr);
    ASSERT_TRUE (writeMappingFile (map, file.getFile()).wasOk());
    screen().setFileAsker ([&file] (const juce::String&, bool, const juce::File&) { return file.getFile(); });
    chooseMode (modeMackie);
    click (screen().getLoadButton());
    EXPECT_EQ (marked(), withFactoryMarks ({ { 91, { 107 } }, { 107, { 91 } } }));
    EXPECT_EQ (strip (8).fader->getTooltip(), "Same message as control 91");

    // The knob's caption carries the mark.
    EXPECT_EQ (pixelOf (*strip (1).knobLabel, { 0, 12 }), sameMessage);
}

TEST_F (Marks, AChangeMadeElsewhereIsMarkedOnceTheMessageLoopRuns)
{
    // As an undo of the document would: not through the screen.
    chooseMode (modeUserDefined);
    ASSERT_TRUE (setControlNumber (findControl (model().getCurrentMap(), 5), 5)); // REC 6's note

    const auto expected = withFactoryMarks ({ { 5, { 6 } }, { 6, { 5 } } });

    for (int turn = 0; turn < 1000 && marked() != expected; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    EXPECT_EQ (marked(), expected);
}

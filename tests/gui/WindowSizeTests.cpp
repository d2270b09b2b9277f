#include "EditorFixture.h"

#include "app/AboutComponent.h"
#include "app/MainWindow.h"

#include <OrdoVersion.h>

/*  The main window is a fixed-size window of its layout's size: whatever
    size its native window reports (a configure event from a window manager
    that has not yet carried out the window's own requests, a maximise, a
    resize by the manager), it goes back to the layout's size with every
    widget in place.
*/
namespace
{
class WindowSize : public EditorFixture
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "the main window needs an X display (run it under Xvfb)";
    }

    static ContentComponent& contentOf (MainWindow& window)
    {
        auto* content = dynamic_cast<ContentComponent*> (window.getContentComponent());
        jassert (content != nullptr);
        return *content;
    }

    /** The About boxes on the desktop. */
    static std::vector<juce::DialogWindow*> aboutBoxes()
    {
        std::vector<juce::DialogWindow*> boxes;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                if (dynamic_cast<AboutComponent*> (window->getContentComponent()) != nullptr)
                    boxes.push_back (window);

        return boxes;
    }
};
} // namespace

TEST_F (WindowSize, ASizeFromTheWindowSystemIsGivenBack)
{
    MainWindow window ("Ordo");
    auto& content = contentOf (window);
    const auto topLeft = window.getPosition();

    // As the native window passes on a configure event's size.
    for (const auto& size :
         { juce::Rectangle<int> (1010, 128), juce::Rectangle<int> (1280, 780), juce::Rectangle<int> (200, 670) })
    {
        window.setBounds (size.withPosition (topLeft));

        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (topLeft.x, topLeft.y, 1010, 670)) << size.toString();
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1010, 670)) << size.toString();
        EXPECT_EQ (content.getModeBox().getBounds(), juce::Rectangle<int> (25, 605, 200, 22)) << size.toString();
        EXPECT_EQ (content.getFirmwareButton().getBounds(), juce::Rectangle<int> (35, 637, 94, 23)) << size.toString();
    }

    // Then a click on the product picture switches to the compact layout,
    // whole, and back.
    window.setBounds (juce::Rectangle<int> (1010, 128).withPosition (topLeft));
    content.setCompactLayout (true);
    EXPECT_EQ (window.getBounds().withZeroOrigin(), juce::Rectangle<int> (760, 670)) << window.getBounds().toString();
    content.setCompactLayout (false);
    EXPECT_EQ (window.getBounds().withZeroOrigin(), juce::Rectangle<int> (1010, 670)) << window.getBounds().toString();
}

// The editor screen asks its window for the About box; the main window opens
// it, once a click. It names the project's version.
TEST_F (WindowSize, AClickOnTheLogoOpensTheAboutBoxWithTheProjectsVersion)
{
    MainWindow window ("Ordo");
    auto& content = contentOf (window);
    ASSERT_TRUE (aboutBoxes().empty());

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto position = content.getAboutBounds().getCentre().toFloat();
    content.mouseDown (juce::MouseEvent (source, position, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &content, &content,
                                         juce::Time::getCurrentTime(), position, juce::Time::getCurrentTime(), 1,
                                         false));

    const auto boxes = aboutBoxes();
    ASSERT_EQ (boxes.size(), 1u);

    juce::StringArray texts;
    for (auto* child : boxes.front()->getContentComponent()->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            texts.add (label->getText());

    EXPECT_TRUE (texts.contains ("v" ORDO_VERSION "  Build 25")) << texts.joinIntoString (" | ");

    for (auto* box : boxes)
        delete box;
}

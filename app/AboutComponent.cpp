/*
 * Builds a dark panel of three labels and a link, and shows it in a dialog. launch() creates the
 * component and gives it to the dialog; the constructor makes and styles the children, then sets
 * the size, which leads into resized() to place them. Most offsets there are fixed numbers that
 * suit the 500 by 278 size.
 */
#include "AboutComponent.h"

#include "upgrader/MakerWebSite.h"

#include <OrdoVersion.h>

namespace
{
const juce::String copyrightNotice ("Copyright (c) 2018-2020 Varo");

void styleLabel (juce::Label& label, const juce::Font& font, juce::Justification justification)
{
    label.setFont (font);
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffeeeeee));
    // These two colour the text editor a label opens for typing, which the line above has switched
    // off.
    label.setColour (juce::TextEditor::textColourId, juce::Colour (0xffeeeeee));
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}
} // namespace

AboutComponent::AboutComponent()
{
    titleLabel = std::make_unique<juce::Label> ("new label", TRANS ("MiraPro/MiraEx Ordo"));
    addAndMakeVisible (*titleLabel);
    styleLabel (
        *titleLabel,
        juce::Font (juce::Font::getDefaultSansSerifFontName(), 50.0f, juce::Font::bold).withTypefaceStyle ("Bold"),
        juce::Justification::centred);

    copyrightLabel = std::make_unique<juce::Label> ("CopyrightLabel", TRANS (copyrightNotice));
    addAndMakeVisible (*copyrightLabel);

    // Its width allows about five pixels a character: narrow the letters
    // rather than cut the notice short.
    copyrightLabel->setMinimumHorizontalScale (0.6f);
    styleLabel (*copyrightLabel, juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"),
                juce::Justification::centredLeft);

    const juce::URL makerSite (varo::makerWebSite);
    aboutUsLink = std::make_unique<juce::HyperlinkButton> (TRANS ("About Us"), makerSite);
    addAndMakeVisible (*aboutUsLink);
    // With false, the tooltip leaves out any query parameters of the address.
    aboutUsLink->setTooltip (makerSite.toString (false));
    aboutUsLink->setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffff0000));

    versionLabel =
        std::make_unique<juce::Label> ("VersionLabel", juce::String ("v") + ORDO_VERSION + "  Build " + "25");
    addAndMakeVisible (*versionLabel);
    styleLabel (*versionLabel, juce::Font (18.0f, juce::Font::plain).withTypefaceStyle ("Regular"),
                juce::Justification::centred);

    // Comes last because the size change calls resized() at once, and that dereferences all four
    // children.
    setSize (500, 278);
}

AboutComponent::~AboutComponent() = default;

void AboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222222));
}

void AboutComponent::resized()
{
    const auto width = getWidth();

    // At width 500 the title spans x 10 to 490 and ends at y 128, where the version label begins.
    titleLabel->setBounds (width / 2 - 240, 72, 480, 56);
    // Measured on the text after translation; the untranslated 28 characters give 28 * 15 / 3 =
    // 140 pixels.
    copyrightLabel->setBounds (13, 243, (int) ((float) copyrightLabel->getText().length() * 15.0f * 0.33333334f), 24);
    aboutUsLink->setBounds (393, getHeight() - 36, 94, 24);
    versionLabel->setBounds (width / 2 - 234, 128, 150, 24);
}

void AboutComponent::launch (bool useNativeTitleBar)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new AboutComponent());
    options.dialogTitle = TRANS ("About MiraPro/MiraEx Ordo");
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = useNativeTitleBar;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    // Returns while the dialog is still open.
    options.launchAsync();
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The content of the About box: the application's name, version and build,
    the copyright notice and a link to the maker's web site
    (varo::makerWebSite). Message thread only.
*/
class AboutComponent : public juce::Component
{
public:
    AboutComponent();
    ~AboutComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Opens the About box as its own dialog, which owns its content. */
    static void launch (bool useNativeTitleBar);

private:
    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<juce::Label> copyrightLabel;
    std::unique_ptr<juce::HyperlinkButton> aboutUsLink;
    std::unique_ptr<juce::Label> versionLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};

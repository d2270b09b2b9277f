/*
 * Builds eight strips of buttons and labels, ties them to control ids and lays them out at
 * constant positions. The constructor creates the parts first, then adds them as children in a set
 * order, then binds them, and calls setSize last, because that runs resized, which uses the parts
 * of every strip. bindControls can run again to point the same buttons at another map; it works
 * out the id from the strip for knobs and faders, and the strip from the id for the keys and push
 * switches.
 */
#include "MixerSection.h"

#include "SurfaceLabels.h"
#include "model/MiraProX.h"

namespace
{
// Strips are 64 pixels apart: strip 1 starts at 24 and strip 8 at 472, which leaves 13 pixels
// between keys 51 wide.
int stripX (int s)
{
    return 24 + 64 * (s - 1);
}
} // namespace

MixerSection::MixerSection()
{
    for (int s = 1; s <= numStrips; ++s)
    {
        auto& strip = getStrip (s);
        const auto number = juce::String (s);

        strip.knob = std::make_unique<MappableButton> ("pan" + number);
        strip.push = std::make_unique<MappableButton> ("new button");
        strip.rec = std::make_unique<MappableButton> ("new button");
        strip.solo = std::make_unique<MappableButton> ("new button");
        strip.mute = std::make_unique<MappableButton> ("new button");
        strip.select = std::make_unique<MappableButton> ("new button");
        strip.fader = std::make_unique<MappableButton> ("new button");

        // A button shows its name until it gets a text; the knob and the push
        // switch show theirs in their caption labels.
        strip.knob->setButtonText ({});
        strip.push->setButtonText ({});
        strip.rec->setButtonText ("REC.1");
        strip.solo->setButtonText ("SOLO." + number);
        strip.mute->setButtonText ("MUTE." + number);
        strip.select->setButtonText ("SEL." + number);
        strip.fader->setButtonText ("Vol." + number);

        // The knob and push captions last only until bindControls, whose refreshText replaces
        // them; the strip number stays as set here.
        strip.knobLabel = std::make_unique<juce::Label> ("new label", "Pan. 1");
        strip.pushLabel = std::make_unique<juce::Label> ("new label", "Mon1");
        strip.numberLabel = std::make_unique<juce::Label> ("new label", "(" + number + ")");

        for (auto* label : { strip.knobLabel.get(), strip.pushLabel.get(), strip.numberLabel.get() })
            styleSurfaceLabel (*label);

        for (auto* button : { strip.knob.get(), strip.push.get(), strip.rec.get(), strip.solo.get(), strip.mute.get(),
                              strip.select.get(), strip.fader.get() })
            button->addListener (this);
    }

    // The order of the children is the order in which the editor screen
    // searches them for the selected control.
    auto& first = getStrip (1);
    // The casts give buttons and labels one pointer type, which the braced list needs for its
    // elements.
    for (juce::Component* child :
         { (juce::Component*) first.knob.get(), (juce::Component*) first.push.get(), (juce::Component*) first.rec.get(),
           (juce::Component*) first.fader.get(), (juce::Component*) first.knobLabel.get(),
           (juce::Component*) first.pushLabel.get() })
        addAndMakeVisible (child);

    for (int s = 2; s <= 7; ++s)
        addAndMakeVisible (*getStrip (s).knobLabel);
    for (int s = 2; s <= 7; ++s)
        addAndMakeVisible (*getStrip (s).pushLabel);
    for (int s = 1; s <= 7; ++s)
        addAndMakeVisible (*getStrip (s).numberLabel);
    for (int s = 2; s <= 7; ++s)
        addAndMakeVisible (*getStrip (s).fader);

    auto& last = getStrip (8);
    addAndMakeVisible (*last.knobLabel);
    addAndMakeVisible (*last.pushLabel);
    addAndMakeVisible (*last.numberLabel);
    addAndMakeVisible (*last.fader);

    for (int s = 2; s <= 8; ++s)
    {
        addAndMakeVisible (*getStrip (s).knob);
        addAndMakeVisible (*getStrip (s).push);
    }

    // The REC key of strip 1 is not added here because it is already a child from the first list.
    addAndMakeVisible (*first.solo);
    addAndMakeVisible (*first.mute);
    addAndMakeVisible (*first.select);

    for (int s = 2; s <= 8; ++s)
    {
        auto& strip = getStrip (s);
        addAndMakeVisible (*strip.rec);
        addAndMakeVisible (*strip.solo);
        addAndMakeVisible (*strip.mute);
        addAndMakeVisible (*strip.select);
    }

    bindControls();
    setSize (600, 400);
}

MixerSection::~MixerSection() = default;

void MixerSection::bindControls()
{
    // getInstance creates the model if there is none yet, unlike the lookup behind a button's
    // text. A null result leaves an invalid tree to search.
    auto* model = MiraProX::getInstance();
    const auto map = model != nullptr ? model->getCurrentMap() : juce::ValueTree();

    for (int s = 1; s <= numStrips; ++s)
    {
        auto& strip = getStrip (s);
        // Label and kind come before bindToControl, which writes the text at once and uses both.
        // The knobs take ids 91 to 98.
        strip.knob->setCaptionLabel (strip.knobLabel.get());
        strip.knob->setKind (kindKnob);
        strip.knob->bindToControl (findControl (map, 90 + s));
    }

    for (int s = 1; s <= numStrips; ++s)
    {
        auto& strip = getStrip (s);
        strip.fader->setKind (kindFader);
        // The faders take ids 100 to 107, so 99 belongs to no strip.
        strip.fader->bindToControl (findControl (map, 99 + s));
    }

    for (int n = 1; n <= 40; ++n)
    {
        // Ids run across the strips, one row after another: for n = 11, 10 % 8 + 1 gives strip 3
        // and 10 / 8 = 1 picks SOLO, while n = 33 is the push switch of strip 1. The order of the
        // array is therefore part of the id scheme.
        auto& strip = getStrip ((n - 1) % numStrips + 1);
        MappableButton* buttons[] = { strip.rec.get(), strip.solo.get(), strip.mute.get(), strip.select.get(),
                                      strip.push.get() };
        auto* button = buttons[(n - 1) / numStrips];

        if (button == strip.push.get())
            button->setCaptionLabel (strip.pushLabel.get());

        button->bindToControl (findControl (map, n));
    }
}

void MixerSection::paint (juce::Graphics&) {}

void MixerSection::resized()
{
    for (int s = 1; s <= numStrips; ++s)
    {
        auto& strip = getStrip (s);
        const auto x = stripX (s);

        // The captions of a few strips sit a pixel off the grid.
        const auto knobLabelX = s == 4 ? 217 : (s == 5 ? 281 : x);
        const auto pushLabelX = s == 6 ? 343 : x;
        const auto numberLabelX = s == 2 ? 85 : (s == 3 ? 151 : (s == 8 ? 471 : x));

        strip.knobLabel->setBounds (knobLabelX, 22, 51, 24);
        strip.knob->setBounds (x, 54, 51, 25);
        strip.push->setBounds (x, 80, 51, 25);
        strip.pushLabel->setBounds (pushLabelX, 112, 51, 24);
        strip.rec->setBounds (x, 160, 51, 25);
        strip.solo->setBounds (x, 200, 51, 25);
        strip.mute->setBounds (x, 240, 51, 25);
        strip.select->setBounds (x, 280, 51, 25);
        strip.numberLabel->setBounds (numberLabelX, 320, 51, 24);
        // The fader's centre lies at x + 26, against x + 25.5 for the keys. findNeighbour ignores
        // anything less than a pixel ahead, so Left and Right do not hop between the two.
        strip.fader->setBounds (x + 5, 391, 42, 68);
    }
}

void MixerSection::buttonClicked (juce::Button*) {}

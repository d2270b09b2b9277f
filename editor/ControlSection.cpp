/*
 * Builds the area's buttons at fixed pixel positions and binds them to the model's current map.
 * The constructor creates the children first, then setSize lays them out through resized, and
 * bindControls connects each button to its control. Later calls of bindControls rebind the same
 * buttons, so none is created again. The position table and the id arithmetic share one key order,
 * so the two must change together.
 */
#include "ControlSection.h"

#include "SurfaceLabels.h"
#include "model/MiraProX.h"

namespace
{
// Where key k (control id 40 + k) sits; keys are 51 x 25.
constexpr juce::Point<int> keyPositions[ControlSection::numKeys] = {
    { 2, 96 },    { 2, 136 },   { 2, 176 },   { 2, 216 },   { 2, 256 },   { 2, 296 },   { 136, 40 },  { 200, 40 },
    { 264, 40 },  { 328, 40 },  { 392, 40 },  { 136, 125 }, { 200, 104 }, { 264, 104 }, { 328, 104 }, { 392, 104 },
    { 200, 144 }, { 264, 144 }, { 328, 144 }, { 392, 144 }, { 72, 208 },  { 136, 208 }, { 200, 208 }, { 264, 208 },
    { 328, 208 }, { 392, 208 }, { 72, 248 },  { 136, 248 }, { 200, 248 }, { 264, 248 }, { 328, 248 }, { 392, 248 },
    { 72, 312 },  { 136, 312 }, { 200, 312 }, { 264, 312 }, { 328, 312 }, { 392, 312 }, { 72, 352 },  { 136, 352 },
    { 200, 352 }, { 264, 352 }, { 328, 352 }, { 392, 352 }, { 264, 416 }, { 136, 416 }, { 72, 456 },  { 136, 456 },
    { 200, 456 }, { 136, 496 },
};

// These two ids lie outside the run 41 to 90 that the keys get from 40 + k.
constexpr int jogWheelId = 99;
constexpr int masterFaderId = 108;
} // namespace

ControlSection::ControlSection()
{
    setName ("ControlSection");

    for (auto& key : keys)
    {
        key = std::make_unique<MappableButton> ("new button");
        addAndMakeVisible (*key);
        key->setButtonText ("new button");
        key->addListener (this);
    }

    // Its text goes into the caption under it.
    jogWheelButton = std::make_unique<MappableButton> ("new button");
    addAndMakeVisible (*jogWheelButton);
    jogWheelButton->setButtonText ({});
    jogWheelButton->addListener (this);

    jogLabel = std::make_unique<juce::Label> ("jogLabel", "Tape Tspt");
    addAndMakeVisible (*jogLabel);
    styleSurfaceLabel (*jogLabel);

    masterFaderButton = std::make_unique<MappableButton> ("new button");
    addAndMakeVisible (*masterFaderButton);
    masterFaderButton->setButtonText ("new button");
    masterFaderButton->addListener (this);

    // Calls resized, which dereferences every child, so it must come after all of them are
    // created.
    setSize (600, 400);
    bindControls();
}

ControlSection::~ControlSection() = default;

void ControlSection::bindControls()
{
    auto* model = MiraProX::getInstance();
    // Without a model the map is an invalid tree, and the lookups below run on that.
    const auto map = model != nullptr ? model->getCurrentMap() : juce::ValueTree();

    // Keys count from 1: key 1 takes control 41, key 50 control 90.
    for (int k = 1; k <= numKeys; ++k)
        getKey (k).bindToControl (findControl (map, 40 + k));

    jogWheelButton->setCaptionLabel (jogLabel.get());
    jogWheelButton->setKind (kindJogWheel);
    jogWheelButton->bindToControl (findControl (map, jogWheelId));

    masterFaderButton->setKind (kindMasterFader);
    masterFaderButton->bindToControl (findControl (map, masterFaderId));
}

void ControlSection::paint (juce::Graphics&) {}

void ControlSection::resized()
{
    // The table counts from 0, so key 1 uses entry 0 and lands at (2, 96).
    for (int k = 1; k <= numKeys; ++k)
        getKey (k).setBounds (juce::Rectangle<int> (51, 25).withPosition (keyPositions[k - 1]));

    jogWheelButton->setBounds (343, 429, 96, 96);
    jogLabel->setBounds (344, 528, 96, 32);
    masterFaderButton->setBounds (2, 435, 42, 68);
}

void ControlSection::buttonClicked (juce::Button*) {}

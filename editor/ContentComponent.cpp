#include "ContentComponent.h"

#include "DeviceSelectComponent.h"
#include "app/AboutComponent.h"
#include "model/MappingFile.h"
#include "model/MiraProX.h"
#include "upgrader/ProductId.h"

#include <OrdoImages.h>

namespace
{
constexpr int fullWidth = 1010;
constexpr int compactWidth = 760;
constexpr int screenHeight = 670;

constexpr int miraProId = 79;
constexpr int miraExId = 89;

MiraProX& model()
{
    auto* instance = MiraProX::getInstance();
    jassert (instance != nullptr); // the application creates it before any window
    return *instance;
}

int currentMode()
{
    return (int) model().getCurrentMode();
}

void showWarningAlert (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

juce::File askWithNativeChooser (const juce::String& title, bool forSaving)
{
    juce::FileChooser chooser (title, juce::File(), mappingFilePattern, true);

    if (forSaving ? chooser.browseForFileToSave (true) : chooser.browseForFileToOpen())
        return chooser.getResult();

    return {};
}

juce::Image imageFrom (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

ContentComponent::ContentComponent()
    : showAlert (showWarningAlert)
    , askForFile (askWithNativeChooser)
{
    tooltipWindow.setMillisecondsBeforeTipAppears (0);

    addAndMakeVisible (mixerSection);
    addAndMakeVisible (controlSection);
    setLookAndFeel (&surfaceLook);

    const std::tuple<juce::Label&, juce::ComboBox&, const char*> captions[] = {
        { modeLabel, modeBox, "Control Mode" },
        { messageLabel, numberBox, "Message" },
        { channelLabel, channelBox, "Channel" },
        { typeLabel, typeBox, "Msg Type" },
    };

    for (const auto& [label, box, text] : captions)
    {
        addAndMakeVisible (label);
        label.setText (TRANS (text), juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colours::black);
        label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (box);
        box.addListener (this);
    }

    channelBox.setWantsKeyboardFocus (false);
    typeBox.setWantsKeyboardFocus (false);

    const std::pair<CommandButton&, const char*> commands[] = { { saveButton, "Save File" },
                                                                { loadButton, "Load File" },
                                                                { sendButton, "Send Data" },
                                                                { firmwareButton, "Firmware Upgrade" },
                                                                { connectButton, "Connect" } };

    for (const auto& [button, text] : commands)
    {
        addAndMakeVisible (button);
        button.setButtonText (TRANS (text));
    }

    for (auto* child : getChildren())
        if (auto* command = dynamic_cast<CommandButton*> (child))
            command->addListener (this);

    forEachAreaChild (
        [this] (juce::Component& child)
        {
            if (auto* button = dynamic_cast<juce::Button*> (&child))
                button->addListener (this);
        });

    logoImage = imageFrom (OrdoImages::logo_png, OrdoImages::logo_pngSize);
    fullLayoutImage = imageFrom (OrdoImages::mirapro_png, OrdoImages::mirapro_pngSize);
    compactLayoutImage = imageFrom (OrdoImages::miraex_png, OrdoImages::miraex_pngSize);

    // The layout follows the unit found at start-up, a MiraPro when none is.
    if (selectedDeviceName.isEmpty())
        selectedDeviceName = findDefaultDevice();

    if (selectedDeviceName.isNotEmpty())
        model().setDeviceId (varo::productIdFromPortName (selectedDeviceName).getId());

    compactLayout = model().getDeviceId() == miraExId;
    model().setDeviceId (compactLayout ? miraExId : miraProId);
    controlSection.setVisible (! compactLayout);

    setSize (fullWidth, screenHeight);
}

ContentComponent::~ContentComponent()
{
    setLookAndFeel (nullptr);
}

template <typename Function> void ContentComponent::forEachAreaChild (Function&& f)
{
    const auto count = juce::jmax (mixerSection.getNumChildComponents(), controlSection.getNumChildComponents());

    for (int i = 0; i < count; ++i)
        for (auto* area :
             { static_cast<juce::Component*> (&mixerSection), static_cast<juce::Component*> (&controlSection) })
            if (auto* child = area->getChildComponent (i))
                f (*child);
}

//==============================================================================
juce::Rectangle<int> ContentComponent::getPictureBounds() const
{
    const auto& picture = compactLayout ? compactLayoutImage : fullLayoutImage;
    return { 92 + (556 - picture.getWidth()) / 2, 24, picture.getWidth(), picture.getHeight() };
}

juce::Rectangle<int> ContentComponent::getAboutBounds() const
{
    return { 55, 33, logoImage.getWidth() / 2, logoImage.getHeight() / 2 };
}

void ContentComponent::layoutEditors()
{
    const auto y = getHeight() - 65;

    const std::tuple<juce::Label&, juce::ComboBox&, int, int> row[] = {
        { modeLabel, modeBox, 25, 200 },
        { typeLabel, typeBox, 255, 110 },
        { channelLabel, channelBox, 395, 110 },
        { messageLabel, numberBox, 535, 200 },
    };

    for (const auto& [label, box, x, width] : row)
    {
        box.setBounds (x, y, width, 22);
        label.setBounds (x, getHeight() - 85, width, 22);
    }
}

void ContentComponent::layoutCommandButtons()
{
    const auto y = getHeight() - 33;

    firmwareButton.setBounds (35, y, 94, 23);
    connectButton.setBounds (313, y, 94, 23);
    sendButton.setBounds (419, y, 94, 23);
    loadButton.setBounds (525, y, 94, 23);
    saveButton.setBounds (631, y, 94, 23);
}

void ContentComponent::resized()
{
    layoutEditors();
    layoutCommandButtons();

    mixerSection.setBounds (0, getPictureBounds().getY() + 42, 540, 500);

    if (compactLayout)
        controlSection.setBounds ({});
    else
        controlSection.setBounds (mixerSection.getRight(), 22, 450, getHeight());

    setSize (compactLayout ? compactWidth : fullWidth, getHeight());
}

void ContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffeeeeee));

    const juce::Rectangle<float> panel (12.0f, 12.0f, (float) getWidth() - 24.0f, 570.0f);
    g.setColour (juce::Colour (0xffc8c8c8));
    g.fillRoundedRectangle (panel, 15.0f);
    g.setColour (juce::Colour (0xffbbbbbb));
    g.drawRoundedRectangle (panel, 15.0f, 2.0f);

    drawImages (g);

    if (aboutHover)
    {
        const juce::Rectangle<float> hint (mousePosition.x, mousePosition.y - 10.0f, 51.8f, 20.0f);
        g.setColour (juce::Colour (0xdfffffff));
        g.fillRoundedRectangle (hint, 5.0f);
        g.setColour (juce::Colours::black);
        g.drawText (TRANS ("About.."), hint.toNearestInt(), juce::Justification::centred, true);
    }
}

void ContentComponent::drawImages (juce::Graphics& g)
{
    g.drawImage (logoImage, 24, 24, logoImage.getWidth() / 2, logoImage.getHeight() / 2, 0, 0, logoImage.getWidth(),
                 logoImage.getHeight());

    const auto picture = getPictureBounds();
    g.drawImageAt (compactLayout ? compactLayoutImage : fullLayoutImage, picture.getX(), picture.getY());
}

//==============================================================================
void ContentComponent::mouseMove (const juce::MouseEvent& event)
{
    mousePosition = event.position;
    aboutHover = getAboutBounds().contains (event.getPosition());
    repaint();
}

void ContentComponent::mouseExit (const juce::MouseEvent&)
{
    aboutHover = false;
    repaint();
}

void ContentComponent::mouseDown (const juce::MouseEvent& event)
{
    if (getPictureBounds().contains (event.getPosition()))
    {
        setCompactLayout (! compactLayout);
        return;
    }

    if (getAboutBounds().contains (event.getPosition()))
    {
        aboutHover = false;
        repaint();
        showAboutBox();
    }
}

void ContentComponent::setCompactLayout (bool compact)
{
    compactLayout = compact;
    controlSection.setVisible (! compactLayout);
    model().setDeviceId (compactLayout ? miraExId : miraProId);
    setSize (compactLayout ? compactWidth : fullWidth, getHeight());
    resized(); // the areas move even when the size stays
    repaint();
}

bool ContentComponent::keyPressed (const juce::KeyPress& key)
{
    // R, with or without shift: the key code is the character typed.
    if (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == 'R')
    {
        auto map = model().getCurrentMap();
        applyFactoryMessages (map);
        rebindControls();
    }

    return juce::Component::keyPressed (key);
}

void ContentComponent::showAboutBox()
{
    AboutComponent::launch (false);
}

//==============================================================================
MappableButton* ContentComponent::findSelectedControl()
{
    MappableButton* selected = nullptr;

    forEachAreaChild (
        [&selected] (juce::Component& child)
        {
            if (auto* button = dynamic_cast<MappableButton*> (&child))
                if (selected == nullptr && button->getToggleState())
                    selected = button;
        });

    return selected;
}

void ContentComponent::deselectAllControls()
{
    forEachAreaChild (
        [] (juce::Component& child)
        {
            if (auto* button = dynamic_cast<MappableButton*> (&child))
                button->setToggleState (false, juce::dontSendNotification);
        });
}

void ContentComponent::showInEditors (MappableButton& button)
{
    const auto mode = currentMode();

    fillEditor (channelBox, button);
    fillEditor (typeBox, button);
    fillEditor (numberBox, button);

    const auto namesFunctions = isHuiProtocol (mode) || mode == modeLogic;
    messageLabel.setText (TRANS (namesFunctions ? "Function" : "Message"), juce::dontSendNotification);
}

void ContentComponent::fillEditor (MapComboBox& box, MappableButton& button)
{
    const auto mode = currentMode();
    const auto kind = button.getKind();
    const auto id = button.getTargetId();
    const auto hasRecord = indexOfControl (id) >= 0 && juce::isPositiveAndBelow (mode, numEditableModes);
    const auto code = hasRecord ? tableTypeCodeOf (mode, id) : 0;
    const auto user = mode == modeUserDefined;
    const auto mackie = isMackieProtocol (mode);

    box.clear (juce::dontSendNotification);
    box.getValues().clear();

    auto selection = -1;

    if (&box == &channelBox)
    {
        for (int channel = 1; channel <= 16; ++channel)
            box.addItem (juce::String (channel), channel);

        box.setEnabled (mackie && user);

        if (mackie && hasRecord)
            selection = tableChannelOf (mode, id) - 1;
    }
    else if (&box == &typeBox)
    {
        const auto listKind = isButtonControl (id) ? kindButton : kindKnob;

        for (int i = 0; i < typeChoiceCount (listKind); ++i)
            box.addItem (typeChoiceText (listKind, i), i + 1);

        box.setEnabled (mackie && user);

        if (mackie && hasRecord)
            selection = typeChoiceIndexOf (kind, code);
    }
    else
    {
        for (int i = 0; i < choiceCount (mode, kind); ++i)
        {
            box.addItem (choiceItemText (mode, kind, i, code), i + 1);
            box.getValues().add (choiceValue (mode, kind, i));
        }

        box.setEnabled (user);

        if (mode != modeProTools)
            selection = hasRecord ? tableNumberOf (mode, id) : -1;
        else if (isButtonControl (id))
            selection = choiceIndexOf (mode, kind, button.getNumber());
    }

    box.setSelectedItemIndex (selection, juce::dontSendNotification);
    button.refreshText();
}

void ContentComponent::rebindControls()
{
    mixerSection.bindControls();
    controlSection.bindControls();

    if (auto* selected = findSelectedControl())
        showInEditors (*selected);
}

//==============================================================================
void ContentComponent::buttonClicked (juce::Button* button)
{
    if (button == &connectButton)
        connectToDevice();
    else if (button == &sendButton)
        sendMapping();
    else if (button == &loadButton)
        loadMapping();
    else if (button == &saveButton)
        saveMapping();
    else if (button == &firmwareButton)
    {
        // The firmware upgrader opens here once it exists.
    }
    else if (auto* control = dynamic_cast<MappableButton*> (button))
    {
        deselectAllControls();
        control->setToggleState (true, juce::dontSendNotification);
        showInEditors (*control);
        control->setTooltip (control->getDisplayText());
    }
}

void ContentComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &modeBox)
    {
        model().setCurrentMode (modeBox.getSelectedMode());
        rebindControls();
        return;
    }

    auto* button = findSelectedControl();

    if (button == nullptr)
        return;

    if (box == &numberBox)
    {
        button->setNumber (numberBox.getSelectedValue());
    }
    else if (box == &typeBox)
    {
        const auto listKind = isButtonControl (button->getTargetId()) ? kindButton : kindKnob;
        button->setMessageType (typeCodeOfChoice (listKind, typeBox.getSelectedId() - 1));
        fillEditor (numberBox, *button); // the numbers are named after the type
    }
    else if (box == &channelBox)
    {
        button->setChannel (channelBox.getSelectedId());
    }
}

//==============================================================================
void ContentComponent::connectToDevice()
{
    if (selectedDeviceName.isEmpty())
        selectedDeviceName = findDefaultDevice();

    auto* content = new DeviceSelectComponent();

    juce::DialogWindow::LaunchOptions options;
    options.content.setNonOwned (content);
    options.dialogTitle = TRANS ("Select your device");
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    if (options.runModal() > 0)
        model().setDeviceName (content->chosenDeviceName);

    const auto productId = varo::productIdFromPortName (selectedDeviceName).getId();

    if (productId == miraProId || productId == miraExId)
        setCompactLayout (productId == miraExId);

    delete content;
}

void ContentComponent::sendMapping()
{
    if (selectedDeviceName.isEmpty())
        selectedDeviceName = findDefaultDevice();

    model().setDeviceName (selectedDeviceName);
    const auto result = model().sendMapping();

    showAlert (TRANS ("Send Mapping"), result.failed() ? result.getErrorMessage() : TRANS ("Done!"));
}

void ContentComponent::loadMapping()
{
    const auto file = askForFile (TRANS ("Load Mapping"), false);

    if (file == juce::File())
        return;

    const auto result = model().loadMapping (file);

    if (result.failed())
        showAlert (TRANS ("Load Mapping"), result.getErrorMessage());

    modeBox.setSelectedItemIndex ((int) getMappingMode (model().getCurrentMap()), juce::dontSendNotification);
    rebindControls();
}

void ContentComponent::saveMapping()
{
    const auto file = askForFile (TRANS ("Save Mapping"), true);

    if (file == juce::File())
        return;

    const auto result = model().saveMapping (file);

    if (result.failed())
        showAlert (TRANS ("Save Mapping"), result.getErrorMessage());
}

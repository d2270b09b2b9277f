/*
 * Shows the editor's screen and keeps its controls, editor boxes and command buttons in step with
 * the shared mapping model. A click, key or touch that picks a control ends in buttonClicked,
 * which marks it by its toggle state and fills the boxes. A change in a box comes back through
 * comboBoxChanged, which applies it to the selected control inside history.perform. Whatever
 * replaces the mapping or switches its mode ends in rebindControls. The layout, full or compact,
 * decides the screen size, the controls on show and the model's device id together.
 */
#include "ContentComponent.h"

#include "io/PrintableText.h"

#include "DeviceSelectComponent.h"
#include "model/MappingFile.h"
#include "model/MiraProX.h"
#include "upgrader/ProductId.h"
#include "upgrader/pages/FirmwareUpgradeComponent.h"
#include "vocabulary/ControlDisplayText.h"

#include <OrdoImages.h>

namespace
{
// Screen sizes in logical units. The editor row ends at 735 and the command row at 725, so both
// fit the compact width of 760 without a second arrangement.
constexpr int fullWidth = 1010;
constexpr int compactWidth = 760;
constexpr int screenHeight = 670;

constexpr int miraProId = 79;
constexpr int miraExId = 89;

// Needs the application's instance to exist already. A release build compiles the jassert out, so
// the order at start-up has to hold by itself.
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

// Blocks until the dialog closes. With startAt at /sets/live.ordo, opening starts in /sets and
// saving starts at /sets/live.ordo; an empty startAt leaves the place to the framework.
juce::File askWithNativeChooser (const juce::String& title, bool forSaving, const juce::File& startAt)
{
    // Opening starts in the folder of the file in use; saving suggests its
    // name there.
    const auto start = forSaving ? startAt : startAt.getParentDirectory();
    juce::FileChooser chooser (title, startAt == juce::File() ? juce::File() : start, mappingFilePattern, true);

    // Saving asks about replacing a file itself, once the name has its
    // extension.
    if (forSaving ? chooser.browseForFileToSave (false) : chooser.browseForFileToOpen())
        return chooser.getResult();

    // An empty File is the callers' sign for a cancelled dialog.
    return {};
}

// Blocks, since no callback is given, and returns true for Replace. The file name goes in after
// the translation, so the lookup key stays constant and a translation has to keep the word FILE.
bool askWithNativeQuestion (const juce::File& file)
{
    return juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::WarningIcon, TRANS ("Save Mapping"),
        TRANS ("There's already a file called \"FILE\".").replace ("FILE", file.getFileName()) + "\n\n" +
            TRANS ("Do you want to replace it?"),
        TRANS ("Replace"), TRANS ("Cancel"), nullptr, nullptr);
}

juce::Image imageFrom (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

/** Draws a product picture with its top left at the place: the picture drawn
    at twice the size where the screen has more than one pixel per unit (a
    scaled desktop, or a zoom), so that it stays as sharp as the text around
    it; at 200 % it lands pixel for pixel.
*/
void drawPicture (juce::Graphics& g,
                  const juce::Image& picture,
                  const juce::Image& twiceAsLarge,
                  juce::Point<int> place)
{
    if (g.getInternalContext().getPhysicalPixelScaleFactor() > 1.0f && twiceAsLarge.isValid())
    {
        g.drawImage (twiceAsLarge,
                     juce::Rectangle<int> (place.x, place.y, picture.getWidth(), picture.getHeight()).toFloat());
        return;
    }

    g.drawImageAt (picture, place.x, place.y);
}
} // namespace

// The alert and the two file questions are held as members, apart from the code that uses them.
// The duplicate marks look at every control, hidden ones too, while the keyboard gets those of the
// current layout. Keys run the same handlers as the buttons; choosing a mode by key notifies
// synchronously, so comboBoxChanged has finished when that call returns.
ContentComponent::ContentComponent()
    : history (model())
    , showAlert (showWarningAlert)
    , askForFile (askWithNativeChooser)
    , askToReplace (askWithNativeQuestion)
    , duplicateMarks ([this] { return allControls(); })
    , keyboard ({ [this] { return visibleControls(); }, [this] { return findSelectedControl(); },
                  [this] (MappableButton& control) { buttonClicked (&control); } },
                typeBox,
                channelBox,
                numberBox,
                { [this] { buttonClicked (&loadButton); }, [this] { buttonClicked (&saveButton); },
                  [this] { buttonClicked (&sendButton); }, [this] { resetMapping(); }, [this] { undoLastChange(); },
                  [this] { redoLastChange(); },
                  [this] (int mode) { modeBox.setSelectedItemIndex (mode, juce::sendNotificationSync); } })
    , touchListener ([] { return model().getCurrentMap(); }, [this] (int id) { selectControl (id); })
{
    tooltipWindow.setMillisecondsBeforeTipAppears (0);

    addAndMakeVisible (mixerSection);
    addAndMakeVisible (controlSection);

    // The areas are transparent where they hold no control: a click there
    // belongs to the screen, whose product picture the channel strip area
    // overlaps at its top.
    mixerSection.setInterceptsMouseClicks (false, true);
    controlSection.setInterceptsMouseClicks (false, true);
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

    // Commands are found by type among the children added so far, so this has to follow the loop
    // that adds them.
    for (auto* child : getChildren())
        if (auto* command = dynamic_cast<CommandButton*> (child))
            command->addListener (this);

    forEachAreaChild (
        [this] (juce::Component& child)
        {
            if (auto* button = dynamic_cast<juce::Button*> (&child))
                button->addListener (this);
        });

    // The screen keeps the keyboard: a click on any of its widgets leaves
    // the focus with it, so that its keys keep working.
    setWantsKeyboardFocus (true);
    for (auto* child : getChildren())
        child->setWantsKeyboardFocus (false);
    forEachAreaChild ([] (juce::Component& child) { child.setWantsKeyboardFocus (false); });

    logoImage = imageFrom (OrdoImages::logo_png, OrdoImages::logo_pngSize);
    fullLayoutImage = imageFrom (OrdoImages::mirapro_png, OrdoImages::mirapro_pngSize);
    compactLayoutImage = imageFrom (OrdoImages::miraex_png, OrdoImages::miraex_pngSize);
    fullLayoutImage2x = imageFrom (OrdoImages::mirapro2x_png, OrdoImages::mirapro2x_pngSize);
    compactLayoutImage2x = imageFrom (OrdoImages::miraex2x_png, OrdoImages::miraex2x_pngSize);

    // The layout follows the unit found at start-up, a MiraPro when none is.
    if (selectedDeviceName.isEmpty())
        selectedDeviceName = findDefaultDevice();

    if (selectedDeviceName.isNotEmpty())
        model().setDeviceId (varo::productIdFromPortName (selectedDeviceName).getId());

    // The id is read back from the model as a layout: 89 gives the compact one, any other id the
    // full one, and the model then holds 79 or 89. An id of 12, say, becomes 79.
    compactLayout = model().getDeviceId() == miraExId;
    model().setDeviceId (compactLayout ? miraExId : miraProId);
    controlSection.setVisible (! compactLayout);

    // Asks for the full width first; the call to resized that this causes shrinks the screen to
    // 760 if the layout is compact.
    setSize (fullWidth, screenHeight);
    duplicateMarks.update();

    // A run restored in a HUI or Logic mode names its numbers so at once.
    showNumberCaption();
    touchListener.listenTo (selectedDeviceName);
}

ContentComponent::~ContentComponent()
{
    // surfaceLook must outlive its last user, so the component lets go of it before its members
    // are destroyed.
    setLookAndFeel (nullptr);
}

// Visits the direct children of both areas in turn by index: with three in the mixer area and one
// in the control area the order is mixer 0, control 0, mixer 1, mixer 2. getChildComponent returns
// null past the end, which skips the shorter area. The function must not add or remove children,
// since the count is taken once. The order also decides which control findSelectedControl and
// selectControl meet first.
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
    // Centres the picture in a span 556 wide that starts at 92: one 500 wide would start at 92 +
    // 28 = 120. Painting, the click test and the mixer area's top all use this rectangle, so they
    // move together.
    const auto& picture = compactLayout ? compactLayoutImage : fullLayoutImage;
    return { 92 + (556 - picture.getWidth()) / 2, 24, picture.getWidth(), picture.getHeight() };
}

juce::Rectangle<int> ContentComponent::getAboutBounds() const
{
    return { 55, 33, logoImage.getWidth() / 2, logoImage.getHeight() / 2 };
}

void ContentComponent::layoutEditors()
{
    const auto y = screenHeight - 65;

    const std::tuple<juce::Label&, juce::ComboBox&, int, int> row[] = {
        { modeLabel, modeBox, 25, 200 },
        { typeLabel, typeBox, 255, 110 },
        { channelLabel, channelBox, 395, 110 },
        { messageLabel, numberBox, 535, 200 },
    };

    for (const auto& [label, box, x, width] : row)
    {
        box.setBounds (x, y, width, 22);
        label.setBounds (x, screenHeight - 85, width, 22);
    }
}

void ContentComponent::layoutCommandButtons()
{
    const auto y = screenHeight - 33;

    firmwareButton.setBounds (35, y, 94, 23);
    connectButton.setBounds (313, y, 94, 23);
    sendButton.setBounds (419, y, 94, 23);
    loadButton.setBounds (525, y, 94, 23);
    saveButton.setBounds (631, y, 94, 23);
}

// May run a second time through the setSize at its end: a foreign size is replaced by the
// layout's, and the nested pass finds the size right, where setSize does nothing. Asking for
// anything but a fixed size there could keep the calls nesting.
void ContentComponent::resized()
{
    // Everything keeps its place on the screen whatever size the window was
    // given (a window manager's resize, a maximise): a window too small cuts
    // the screen off, it never moves the editors over the surface.
    layoutEditors();
    layoutCommandButtons();

    mixerSection.setBounds (0, getPictureBounds().getY() + 42, 540, 500);

    if (compactLayout)
        controlSection.setBounds ({});
    else
        controlSection.setBounds (mixerSection.getRight(), 22, 450, screenHeight);

    // The screen is always its layout's size, and the window follows it: a
    // size that came from elsewhere is given back at once.
    setSize (compactLayout ? compactWidth : fullWidth, screenHeight);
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
        // Starts at the pointer's x and is centred on its y, ten units each way; mouseMove
        // repaints on each move, so the hint follows.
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
    drawPicture (g, compactLayout ? compactLayoutImage : fullLayoutImage,
                 compactLayout ? compactLayoutImage2x : fullLayoutImage2x, picture.getPosition());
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
    // The picture is tested first and returns, so where it and the About area meet, the click
    // switches the layout. A press on a control lying over the picture goes to that control and
    // does not arrive here.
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

// Keeps the layout, the control section, the model's device id and the screen size in step.
// compactLayout is set first because getPictureBounds and resized read it.
void ContentComponent::setCompactLayout (bool compact)
{
    compactLayout = compact;
    controlSection.setVisible (! compactLayout);

    // A control the compact layout hides can be neither seen nor edited.
    if (auto* selected = findSelectedControl(); compactLayout && selected != nullptr && isInControlSection (*selected))
    {
        deselectAllControls();
        clearEditors();
    }

    model().setDeviceId (compactLayout ? miraExId : miraProId);
    setSize (compactLayout ? compactWidth : fullWidth, screenHeight);
    resized(); // the areas move even when the size stays
    repaint();
}

bool ContentComponent::keyPressed (const juce::KeyPress& key)
{
    return keyboard.keyPressed (key) || juce::Component::keyPressed (key);
}

void ContentComponent::resetMapping()
{
    history.perform (TRANS ("Reset"), [] { model().resetCurrentMapping(); });
    rebindControls();
}

bool ContentComponent::isInControlSection (const juce::Component& control) const
{
    return control.getParentComponent() == &controlSection;
}

void ContentComponent::showAboutBox()
{
    if (onAboutRequested != nullptr)
        onAboutRequested();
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

std::vector<MappableButton*> ContentComponent::allControls()
{
    std::vector<MappableButton*> controls;

    forEachAreaChild (
        [&controls] (juce::Component& child)
        {
            if (auto* button = dynamic_cast<MappableButton*> (&child))
                controls.push_back (button);
        });

    return controls;
}

std::vector<MappableButton*> ContentComponent::visibleControls()
{
    auto controls = allControls();

    if (compactLayout)
        controls.erase (std::remove_if (controls.begin(), controls.end(),
                                        [this] (MappableButton* control) { return isInControlSection (*control); }),
                        controls.end());

    return controls;
}

// A touch on the unit takes the same path as a click. An id with no control in the current layout
// does nothing, so a touch cannot select something the compact layout hides.
void ContentComponent::selectControl (int id)
{
    for (auto* control : visibleControls())
    {
        if (control->getTargetId() == id)
        {
            buttonClicked (control);
            return;
        }
    }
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
    const auto choices = choicesFor (button);
    fillBox (channelBox, choices.channel);
    fillBox (typeBox, choices.type);
    fillBox (numberBox, choices.number);
    button.refreshText();
    showNumberCaption();
}

void ContentComponent::showNumberCaption()
{
    messageLabel.setText (TRANS (numberCaptionOf (currentMode())), juce::dontSendNotification);
}

// Refills a single box. After a type change comboBoxChanged uses it for the numbers alone, which
// leaves the type box it is being called for untouched.
void ContentComponent::fillEditor (MapComboBox& box, MappableButton& button)
{
    const auto choices = choicesFor (button);
    fillBox (box, &box == &channelBox ? choices.channel : (&box == &typeBox ? choices.type : choices.number));
    button.refreshText();
}

ControlEditorChoices ContentComponent::choicesFor (MappableButton& button) const
{
    return controlEditorChoices (currentMode(), button.getTargetId(), button.getKind(), button.getNumber());
}

// Item ids are the index plus one, as the framework keeps 0 for no selection; so the third channel
// item reads back as channel 3 and the third type item as choice 2. The boxes are filled silently:
// a notification would arrive in comboBoxChanged as if the user had made an edit.
void ContentComponent::fillBox (MapComboBox& box, const ControlEditorChoices::Box& shown)
{
    box.clear (juce::dontSendNotification);
    box.getValues().clear();

    for (int i = 0; i < shown.items.size(); ++i)
        box.addItem (shown.items[i], i + 1);

    // Only the number box needs to know what its items stand for; the others
    // are read by their item ids.
    if (&box == &numberBox)
        box.getValues().addArray (shown.values);

    box.setEnabled (shown.enabled);
    box.setSelectedItemIndex (shown.selectedIndex, juce::dontSendNotification);
}

void ContentComponent::clearEditors()
{
    for (auto* box : { &channelBox, &typeBox, &numberBox })
    {
        box->clear (juce::dontSendNotification);
        box->getValues().clear();
        box->setEnabled (false);
    }
}

// Brings the screen in line after a reset, an undo, a redo, a loaded file or a change of mode. The
// sections bind before the editors are filled, since those read the selected control's kind and
// number.
void ContentComponent::rebindControls()
{
    mixerSection.bindControls();
    controlSection.bindControls();

    if (auto* selected = findSelectedControl())
        showInEditors (*selected);

    // The caption names what the mode's numbers are, selection or not.
    showNumberCaption();
    duplicateMarks.update();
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
        // The upgrader talks to the unit's ports itself, and what a unit in
        // its loader sends touches no control.
        touchListener.stop();
        varo::openFirmwareUpgrader (model().getDeviceId(), this, true, true);
        touchListener.listenTo (selectedDeviceName);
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
    // The mode concerns the whole mapping, so it is handled before a selected control is asked
    // for, and it does not pass through history here. rebindControls already updates the duplicate
    // marks, hence the return.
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
        history.perform (TRANS ("Edit"), [&] { button->setNumber (numberBox.getSelectedValue()); });
    }
    else if (box == &typeBox)
    {
        // The type box holds one of two lists, for buttons or for knobs, so a position in it gives
        // a type code only together with its list. The first item has id 1, which makes it choice
        // 0.
        const auto listKind = isButtonControl (button->getTargetId()) ? kindButton : kindKnob;
        const auto typeCode = typeCodeOfChoice (listKind, typeBox.getSelectedId() - 1);
        history.perform (TRANS ("Edit"), [&] { button->setMessageType (typeCode); });
        fillEditor (numberBox, *button); // the numbers are named after the type
    }
    else if (box == &channelBox)
    {
        history.perform (TRANS ("Edit"), [&] { button->setChannel (channelBox.getSelectedId()); });
    }

    duplicateMarks.update();
}

//==============================================================================
void ContentComponent::connectToDevice()
{
    if (selectedDeviceName.isEmpty())
        selectedDeviceName = findDefaultDevice();

    auto* content = new DeviceSelectComponent();

    juce::DialogWindow::LaunchOptions options;
    // The window leaves the content to this method, so chosenDeviceName can still be read once the
    // modal loop has ended; the delete at the end frees it.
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

    touchListener.listenTo (selectedDeviceName);
    delete content;
}

void ContentComponent::sendMapping()
{
    // Looks again as long as no name is known, so a unit connected after start-up can still be
    // found.
    if (selectedDeviceName.isEmpty())
        selectedDeviceName = findDefaultDevice();

    model().setDeviceName (selectedDeviceName);
    touchListener.listenTo (selectedDeviceName);
    const auto result = model().sendMapping();

    showAlert (TRANS ("Send Mapping"), result.failed() ? ordo::printableMessage (result) : TRANS ("Done!"));
}

void ContentComponent::loadMapping()
{
    const auto file = askForFile (TRANS ("Load Mapping"), false, currentFile);

    if (file != juce::File())
        openMappingFile (file);
}

// Loads without asking, so it can also serve a path that did not come from the dialog. currentFile
// moves on success alone; the mode and the controls are refreshed either way.
void ContentComponent::openMappingFile (const juce::File& file)
{
    const auto result = history.loadFile (TRANS ("Load File"), file);

    if (result.failed())
        showAlert (TRANS ("Load Mapping"), ordo::printableMessage (result));
    else
        currentFile = file;

    showCurrentMode();
}

// The mode is read from the map now in use and set in the box silently, so comboBoxChanged does
// not write it back to the model. Because of that silence the rebind has to be called here.
void ContentComponent::showCurrentMode()
{
    modeBox.setSelectedItemIndex ((int) getMappingMode (model().getCurrentMap()), juce::dontSendNotification);
    rebindControls();
}

// Returns false with nothing to undo, and then leaves the screen alone. A step may have changed
// the mode, so the mode box is set again along with the controls.
bool ContentComponent::undoLastChange()
{
    if (! history.undo())
        return false;

    showCurrentMode();
    return true;
}

bool ContentComponent::redoLastChange()
{
    if (! history.redo())
        return false;

    showCurrentMode();
    return true;
}

void ContentComponent::saveMapping()
{
    auto file = askForFile (TRANS ("Save Mapping"), true, currentFile);

    if (file == juce::File())
        return;

    // Load File lists *.ordo files only, so a name typed without an extension
    // gets ours; the question about replacing a file is asked for that name.
    if (file.getFileExtension().isEmpty())
        file = file.withFileExtension (mappingFileExtension);

    // The native chooser was told not to ask, so this question is put for the final name. By now
    // "live" has gained the extension, while "live.v2" counts .v2 as its own and stays as typed.
    if (file.exists() && ! askToReplace (file))
        return;

    const auto result = model().saveMapping (file);

    if (result.failed())
        showAlert (TRANS ("Save Mapping"), ordo::printableMessage (result));
    else
        currentFile = file;
}

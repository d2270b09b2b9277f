#include "FirmwareUpgradeComponent.h"

#include "io/PrintableText.h"
#include "platform/MessageLoopWait.h"

#include "DeviceSelectComponent.h"
#include "FirmwareSelectComponent.h"
#include "upgrader/FirmwareCatalogue.h"
#include "upgrader/MakerWebSite.h"

#include <utility>

namespace varo
{
bool serviceMode = false;

namespace
{
const juce::String windowTitle ("Firmware Upgrade");
const juce::String upgradePortWord ("Varo firmware upgrade");

const char* const buttonTexts[FirmwareUpgradeComponent::numSteps] = { "Connect", "Erase", "Activate", "Select Version",
                                                                      "Upgrade" };

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::String instructionOf (int index, bool online)
{
    switch (index)
    {
        case 0:
            return "Please connect your Varo device and click " + quoted ("Connect") +
                   " button to create the connection.";
        case 1: return "Click " + quoted ("Erase") + " button to enter into \"Firmware upgrade mode\".";
        case 2: return "Click " + quoted ("Activate") + " button to activate the \"Firmware upgrade mode\".";
        case 3:
            return online
                       ? juce::String ("Click \"Select Version\", the process will automatically search for the most "
                                       "up to date firmware for your device at our website.")
                       : "Download the latest firmware on " + quoted (makerWebSite) +
                             ", then click the \"Load File\" button to browse the firmware file.";
        default: return "Click " + quoted ("Upgrade") + " to start the file upload process.";
    }
}

/** A message of the page's own text, and then, on a line of its own, what
    the failure adds to it: the server's answer, where the device is.
*/
juce::String withReason (const juce::String& text, const juce::String& message)
{
    auto reason = message.startsWith (text) ? message.substring (text.length()).trim() : message.trim();

    if (reason.startsWithChar ('(') && reason.endsWithChar (')'))
        reason = reason.substring (1, reason.length() - 1);

    // A line of its own reads as a sentence.
    return reason.isEmpty() ? text : text + "\n" + reason.substring (0, 1).toUpperCase() + reason.substring (1);
}

/** A failed catalogue fetch: its own text, the server's answer on a line of
    its own, and what comes next.
*/
juce::String catalogueFailureText (const juce::String& message)
{
    for (const auto* text : { CatalogueText::unknownProduct, CatalogueText::serverUnavailable,
                              CatalogueText::noDocument, CatalogueText::unreadable, CatalogueText::noMatch })
        if (message.startsWith (text))
            return withReason (text, message) + "\nChoose the firmware file instead.";

    return message + "\nChoose the firmware file instead.";
}

/** The upgrader's modal windows: centred, closed by Escape, native title
    bar, fixed size.
*/
void setUpDialog (juce::DialogWindow::LaunchOptions& options,
                  const juce::String& dialogTitle,
                  juce::Component* centreOn)
{
    options.dialogTitle = dialogTitle;
    options.componentToCentreAround = centreOn;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
}

/** The upgrader's window, as setUpDialog() has the others, with the page in
    it. Its close button asks the page first: during a step it closes only
    once the step is over.
*/
class UpgraderWindow final : public juce::DialogWindow
{
public:
    UpgraderWindow (FirmwareUpgradeComponent* page, juce::Component* centreOn)
        : juce::DialogWindow (
              windowTitle,
              juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
              true,
              true)
        , upgrader (*page)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (page, true);
        centreAroundComponent (centreOn, getWidth(), getHeight());
        setResizable (false, false);
    }

    void closeButtonPressed() override
    {
        if (! upgrader.closeOnceStepIsOver())
            setVisible (false);
    }

private:
    FirmwareUpgradeComponent& upgrader;
};

/** A chooser, run modally; its result (1 for OK). */
int runChooser (juce::Component& content, const juce::String& dialogTitle, juce::Component* centreOn)
{
    juce::DialogWindow::LaunchOptions options;
    setUpDialog (options, dialogTitle, centreOn);
    options.content.setNonOwned (&content);
    return options.runModal();
}
} // namespace

FirmwareUpgradeComponent::FirmwareUpgradeComponent (int productId, bool online)
    : onlineMode (online)
    , onlineModeAtOpen (online)
    , productIdAtOpen (productId)
    , currentProduct (productId)
{
    if (onlineMode)
        catalogue = juce::ValueTree ("firmwares");

    addAndMakeVisible (statusLabel);
    statusLabel.setText ("Upgrade Progress", juce::dontSendNotification);
    statusLabel.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (progressBar);
    progressBar.setPercentageDisplay (true);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff87ceeb));

    // On a light track the percentage reads in dark text at every value; on
    // the surface look's dark track "0%" all but disappeared.
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xffe4e4e4));

    for (int i = 0; i < numSteps; ++i)
    {
        const auto number = juce::String (i + 1);

        addAndMakeVisible (stepTitles[i]);
        stepTitles[i].setText ("Step " + number, juce::dontSendNotification);
        stepTitles[i].setJustificationType (juce::Justification::centred);

        addAndMakeVisible (stepCaptions[i]);
        stepCaptions[i].setText ("Step " + number + ":", juce::dontSendNotification);
        stepCaptions[i].setJustificationType (juce::Justification::topLeft);

        addAndMakeVisible (stepInstructions[i]);
        stepInstructions[i].setText (instructionOf (i, onlineMode), juce::dontSendNotification);
        stepInstructions[i].setJustificationType (juce::Justification::topLeft);
        stepInstructions[i].setMinimumHorizontalScale (1.0f);
    }

    addAndMakeVisible (noteCaption);
    noteCaption.setText ("Note:", juce::dontSendNotification);
    noteCaption.setJustificationType (juce::Justification::topLeft);

    addAndMakeVisible (noteText);
    noteText.setText ("If your connected Varo product model name does not appear on the pull-down menu, select "
                      "\"USB Audio Device\" as the MIDI In/Out device",
                      juce::dontSendNotification);
    noteText.setJustificationType (juce::Justification::topLeft);

    for (int i = 0; i < numSteps; ++i)
    {
        addAndMakeVisible (stepButtons[i]);
        stepButtons[i].setButtonText (i == 3 && ! onlineMode ? "Load File" : buttonTexts[i]);
        stepButtons[i].addListener (this);
    }

    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setColour (juce::Label::textColourId, juce::Colours::black);

    dialogs.showMessage = [] (juce::MessageBoxIconType icon, const juce::String& boxTitle, const juce::String& text)
    { juce::AlertWindow::showMessageBox (icon, boxTitle, text); };

    dialogs.choosePort = [this] (const juce::StringArray& portNames) -> std::optional<juce::String>
    {
        DeviceSelectComponent chooser (portNames);
        if (runChooser (chooser, "Choose Your Varo Device", this) != 1)
            return std::nullopt;
        return chooser.selectedPortName;
    };

    dialogs.chooseVersion = [this] (const juce::ValueTree& entries, const juce::URL& base) -> std::optional<juce::URL>
    {
        FirmwareSelectComponent chooser (entries, base);
        if (runChooser (chooser, "Firmware Version", this) != 1)
            return std::nullopt;
        return chooser.getSelectedFirmwareUrl();
    };

    dialogs.chooseFile = [] (const juce::File& startAt)
    {
        juce::FileChooser chooser ("Choose The Firmware File", startAt, "*.bin", true);
        return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
    };

    // The message loop runs on during a pause, so that the window repaints
    // and shows the step busy; clicks that come meanwhile find it running.
    dialogs.pause = [] (int milliseconds) { ordo::MessageLoopWait::pause (milliseconds); };

    juce::Desktop::getInstance().addGlobalMouseListener (&pressWatcher);

    refreshStepButtons();
    setSize (514, 464);
}

FirmwareUpgradeComponent::~FirmwareUpgradeComponent()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (&pressWatcher);

    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&windowKeys);

    // A device this page put into its loader must not stay there; another
    // device in its loader is none of this page's business.
    procedure.resetOwnDevice (upgradePortName);
}

//==============================================================================
void FirmwareUpgradeComponent::resized()
{
    const auto w = getWidth();

    statusLabel.setBounds (0, 10, w, 20);
    progressBar.setBounds (40, 36, w - 80, 24);

    auto x = w / 2 - 5 * 96 / 2;
    const auto y = progressBar.getBottom() + 6;
    const auto stripX = x;

    for (int i = 0; i < numSteps; ++i, x += 96)
    {
        stepTitles[i].setBounds (x, y, 90, 20);
        stepButtons[i].setBounds (x, y + 26, 90, 20);
    }

    auto rowY = stepButtons[0].getBottom() + 18;
    const std::pair<juce::Label*, juce::Label*> rows[] = {
        { &stepCaptions[0], &stepInstructions[0] }, { &noteCaption, &noteText },
        { &stepCaptions[1], &stepInstructions[1] }, { &stepCaptions[2], &stepInstructions[2] },
        { &stepCaptions[3], &stepInstructions[3] }, { &stepCaptions[4], &stepInstructions[4] },
    };

    for (const auto& [caption, text] : rows)
    {
        caption->setBounds (stripX, rowY, 70, 20);
        text->setBounds (stripX + 76, rowY, w - caption->getRight() - 20, 50);
        rowY = text->getBottom() + 6;
    }
}

//==============================================================================
void FirmwareUpgradeComponent::setStep (int k)
{
    if (k >= 0)
    {
        const juce::ScopedLock scope (lock);
        progress = (k + 1) / 5.0;
        step = k;
    }
    else
    {
        step = -1;
        progress = 0.0;
    }

    refreshStepButtons();
}

void FirmwareUpgradeComponent::refreshStepButtons()
{
    for (int i = 0; i < numSteps; ++i)
        stepButtons[i].setEnabled (step < 0 ? i == 0 : i <= step + 1);
}

void FirmwareUpgradeComponent::setStepButtonsBusy (bool busy)
{
    for (auto& button : stepButtons)
        button.setEnabled (! busy);
}

void FirmwareUpgradeComponent::setTitleSuffix (const juce::String& text)
{
    title = windowTitle + (text.isNotEmpty() ? ": " + text : juce::String());
    showTitle();
}

void FirmwareUpgradeComponent::showTitle()
{
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->setName (title);
    else if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName (title);
}

void FirmwareUpgradeComponent::setStatusText (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void FirmwareUpgradeComponent::setUpgradeProgress (int done, int total)
{
    progress = 0.8 + 0.2 * (double) done / (double) juce::jmax (1, total);
}

MidiInputHandler& FirmwareUpgradeComponent::handler()
{
    if (upgradeHandler == nullptr)
    {
        upgradeHandler = std::make_unique<MidiInputHandler> (*this);
        upgradeHandler->setStopFlag (&stopRun);
    }

    return *upgradeHandler;
}

void FirmwareUpgradeComponent::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();

    if (window == keyWindow.getComponent())
        return;

    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&windowKeys);

    keyWindow = window != this ? window : nullptr;

    if (keyWindow != nullptr)
        keyWindow->addKeyListener (&windowKeys);
}

//==============================================================================
bool FirmwareUpgradeComponent::keyPressed (const juce::KeyPress& key)
{
    // Escape and the rest go on to the window, which closes on Escape.
    return handleHiddenKey (key) || juce::Component::keyPressed (key);
}

bool FirmwareUpgradeComponent::closeOnceStepIsOver()
{
    // Closing the window now would leave a step half done: a unit still
    // restarting into its loader would miss the reset the closing sends, and
    // a run cut inside a block would leave the loader unable to read it.
    if (! stepRunning)
        return false;

    closeWhenStepEnds = true;
    stopRun = true;
    return true;
}

bool FirmwareUpgradeComponent::handleHiddenKey (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && closeOnceStepIsOver())
        return true;

    // On Linux the key code is the character typed, in either case.
    const auto character = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());

    if (character == 'T')
    {
        serviceMode = ! serviceMode;
        title = windowTitle + (serviceMode ? "." : "");
        showTitle();
        return true;
    }

    if (character == 'M')
    {
        onlineMode = ! onlineMode;
        title = windowTitle + (serviceMode ? "." : "") + (onlineMode ? "" : " [M]");
        showTitle();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::F1Key)
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::NoIcon,
                                           "\n \nVaro Firmware Upgrader\n\nV1.19  Build " +
                                               juce::String ("58").toUpperCase(),
                                           "Writes new firmware into the maker's MIDI devices.", "OK");
        return true;
    }

    return false;
}

void FirmwareUpgradeComponent::buttonClicked (juce::Button* button)
{
    // While a step runs, its pauses, download and run keep the message loop
    // going and its choosers run modal loops, so clicks arrive in the middle
    // of it; and a press made during a step may only be released, and make
    // its click, once the step is over. None of them starts a step: a second
    // Erase would find the running port gone, the unit being on its way into
    // its loader.
    if (stepRunning || std::exchange (pressBeganDuringStep, false))
        return;

    const juce::Component::SafePointer<FirmwareUpgradeComponent> page (this);
    stepRunning = true;

    if (button == &stepButtons[0])
        connect();
    else if (button == &stepButtons[1])
        erase();
    else if (button == &stepButtons[2])
        activate();
    else if (button == &stepButtons[3])
        selectVersion();
    else if (button == &stepButtons[4])
        upgrade();

    // The window may have been closed meanwhile (not by Escape, which waits).
    if (page == nullptr)
        return;

    takeInputThatArrivedDuringStep();

    if (page == nullptr)
        return;

    stepRunning = false;

    if (std::exchange (closeWhenStepEnds, false))
        if (auto* window = getTopLevelComponent(); window != this)
            window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
}

bool FirmwareUpgradeComponent::pause (int milliseconds)
{
    bool enabled[numSteps];

    for (int i = 0; i < numSteps; ++i)
        enabled[i] = stepButtons[i].isEnabled();

    setStepButtonsBusy (true);

    // A copy: the page, and its dialogs with it, may go during the pause.
    const auto wait = dialogs.pause;
    const juce::Component::SafePointer<FirmwareUpgradeComponent> page (this);
    wait (milliseconds);

    if (page == nullptr)
        return false;

    for (int i = 0; i < numSteps; ++i)
        stepButtons[i].setEnabled (enabled[i]);

    return true;
}

void FirmwareUpgradeComponent::takeInputThatArrivedDuringStep()
{
    if (! ordo::MessageLoopWait::canPump())
        return;

    // Input that came while the thread was blocked waits behind this mark;
    // the window system's own events are read in the same rounds.
    const auto handled = std::make_shared<bool> (false);

    if (! juce::MessageManager::callAsync ([handled] { *handled = true; }))
        return;

    const juce::Component::SafePointer<FirmwareUpgradeComponent> page (this);

    ordo::MessageLoopWait::until ([&handled, &page]
                                  { return *handled || page == nullptr || ! ordo::MessageLoopWait::canPump(); },
                                  ordo::MessageLoopWait::noDeadline, { 1, 1 });
}

juce::StringArray FirmwareUpgradeComponent::portsActivateOffers() const
{
    const auto ours = procedure.newUpgradeModePorts();
    juce::StringArray offered;

    for (const auto& name : DeviceSelectComponent::listPortNames())
        if (! isUpgradeModePort (name) || ours.contains (name))
            offered.add (name);

    return offered;
}

//==============================================================================
void FirmwareUpgradeComponent::connect()
{
    onlineMode = onlineModeAtOpen;
    runningPortName.clear();
    procedure.forgetRequest();
    setStep (-1);

    // A device that has just been plugged in may need a few seconds to show
    // its ports.
    for (int attempt = 1; attempt <= 5 && DeviceSelectComponent::listPortNames().isEmpty(); ++attempt)
    {
        if (! pause (1000))
            return;

        setTitleSuffix ("(" + juce::String (attempt) + ")");
    }

    const auto chosen = dialogs.choosePort (DeviceSelectComponent::listPortNames());

    if (! chosen.has_value())
    {
        setTitleSuffix ({});
        return;
    }

    runningPortName = *chosen;
    currentProduct = productIdFromPortName (runningPortName);

    if (currentProduct.isRecognised())
    {
        setTitleSuffix (currentProduct.getName());
        setStep (0);
    }
    else if (serviceMode)
    {
        currentProduct = ProductId (productIdAtOpen);
        setTitleSuffix (currentProduct.getName());
        setStep (0);
    }
    else
    {
        dialogs.showMessage (juce::MessageBoxIconType::InfoIcon, windowTitle,
                             runningPortName.containsWholeWord (upgradePortWord)
                                 ? "It looks like your device is already in firmware upgrade mode. \n"
                                   "Please turn off and turn on the device and try again."
                                 : "This device is not able to be upgraded by this software.");
    }
}

void FirmwareUpgradeComponent::erase()
{
    setStep (0);

    if (procedure.sendRequest (runningPortName, currentProduct.getId()))
    {
        setStep (1);
        pause (1300);
        return;
    }

    // The running port has gone. When a device has come up in its loader
    // since our request, that is the unit restarted by it: Activate is next.
    if (procedure.deviceEnteredUpgradeModeSinceRequest())
    {
        setStep (1);
        return;
    }

    dialogs.showMessage (juce::MessageBoxIconType::InfoIcon, "Midi Device",
                         "Could not open the selected MIDI output device: " + runningPortName +
                             "\nNothing was sent. Connect the device, then start again with \"Connect\".");
}

void FirmwareUpgradeComponent::activate()
{
    setStep (1);

    if (! pause (500))
        return;

    handler();
    stepButtons[0].setEnabled (false);
    stepButtons[1].setEnabled (false);

    const auto failed = [this]
    {
        setStep (1);
        stepButtons[0].setEnabled (true);
    };

    const auto offered = portsActivateOffers();
    const auto chosen = dialogs.choosePort (offered);

    if (! chosen.has_value())
        return failed();

    upgradePortName = *chosen;

    // A loader that was there before the request is another device's, or an
    // interrupted upgrade's: blocks meant for this unit must not reach it.
    const auto elsewhere = isUpgradeModePort (upgradePortName) && ! offered.contains (upgradePortName);

    if (elsewhere || (! serviceMode && ! upgradePortName.containsWholeWord (upgradePortWord)))
    {
        const auto waiting = ! procedure.newUpgradeModePorts().isEmpty() ? juce::String()
                             : elsewhere || ! UpgradeProcedure::upgradeModePortsNow().isEmpty()
                                 ? juce::String ("The \"Varo firmware upgrade\" port shown was there before "
                                                 "\"Erase\": it belongs to another device, or to an upgrade that "
                                                 "was interrupted. Switch that device off and on again.")
                                 : juce::String ("No device has shown a \"Varo firmware upgrade\" port since "
                                                 "\"Erase\" yet.");

        upgradePortName.clear();
        dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, "Step 3",
                             withReason ("Please select the unit \"Varo firmware upgrade\"", waiting));
        return failed();
    }

    handler().openPorts (upgradePortName);

    if (handler().portsOpen())
    {
        setStep (2);
        stepButtons[0].setEnabled (false);
    }
    else
    {
        dialogs.showMessage (juce::MessageBoxIconType::InfoIcon, "Midi Device",
                             "Could not open the selected MIDI input device: " + upgradePortName);
        failed();
    }
}

void FirmwareUpgradeComponent::selectVersion()
{
    setStep (2);
    stepButtons[0].setEnabled (false);
    stepButtons[1].setEnabled (false);
    handler();

    if (chooseFirmware())
    {
        setStep (3);
        stepButtons[0].setEnabled (false);
        stepButtons[1].setEnabled (false);
    }
}

void FirmwareUpgradeComponent::upgrade()
{
    setStep (3);
    stepButtons[0].setEnabled (false);
    stepButtons[1].setEnabled (false);
    auto& run = handler();
    setStepButtonsBusy (true);

    stopRun = false;
    const auto outcome = procedure.run (run, upgradePortName, &stopRun);
    const auto& result = outcome.result;

    // Stopped because the window is closing: it closes as soon as the step
    // returns, with nothing more to show.
    if (stopRun)
        return;

    if (! pause (800))
        return;

    setStatusText ("Firmware Upgrade");

    if (result.wasOk())
    {
        dialogs.showMessage (juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade Success",
                             "Your firmware has been upgraded!");
        if (! pause (600))
            return;

        setStep (4);
    }
    else
    {
        dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, "Firmware Upgrade Error",
                             withReason (ordo::printableMessage (result), outcome.describeDevice()));
    }

    if (! pause (300))
        return;

    setStepButtonsBusy (false);
    setStep (-1);

    if (! pause (600))
        return;

    runningPortName.clear();
    upgradePortName.clear();
    procedure.forgetRequest();
    setStatusText ("Firmware Upgrade");
}

//==============================================================================
bool FirmwareUpgradeComponent::chooseFirmware()
{
    if (onlineMode)
    {
        bool loaded = false;

        if (chooseFromServer (loaded))
            return loaded;
    }

    return chooseFile();
}

bool FirmwareUpgradeComponent::chooseFromServer (bool& loaded)
{
    juce::URL baseUrl;

    if (const auto configured = getFirmwareServerBaseUrl (baseUrl); configured.failed())
    {
        // No server to ask: say how to name one, then let the user pick a
        // file instead.
        dialogs.showMessage (juce::MessageBoxIconType::InfoIcon, "Firmware Version",
                             ordo::printableMessage (configured));
        return false;
    }

    catalogue = juce::ValueTree ("firmwares");
    const auto fetched = fetchFirmwareCatalogue (baseUrl, currentProduct.getId(), catalogue);

    // Without entries the user picks a file, told first why the server had
    // none to offer.
    if (catalogue.getNumChildren() == 0)
    {
        if (fetched.failed())
            dialogs.showMessage (juce::MessageBoxIconType::InfoIcon, "Firmware Version",
                                 catalogueFailureText (ordo::printableMessage (fetched)));
        return false;
    }

    const auto url = dialogs.chooseVersion (catalogue, baseUrl);

    if (! url.has_value())
        return true;

    const juce::TemporaryFile downloaded;
    chosenFirmwareFile = downloaded.getFile();

    FirmwareDownload download (*url, chosenFirmwareFile);

    if (const auto fetchedImage = waitForDownload (download); fetchedImage.failed())
    {
        dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, DownloadText::title,
                             withReason (DownloadText::failed, ordo::printableMessage (fetchedImage)));
        return true;
    }

    handler().loadFirmware (chosenFirmwareFile);
    loaded = true;
    return true;
}

bool FirmwareUpgradeComponent::chooseFile()
{
    const auto file = dialogs.chooseFile (chosenFirmwareFile);

    if (file == juce::File())
        return false;

    chosenFirmwareFile = file;

    if (! firmwareFileMatchesProduct (handler().getProductId(), file.getFileName().toLowerCase().trim()))
    {
        dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, "Load File", "Not the matching firmware!");
        return false;
    }

    handler().loadFirmware (chosenFirmwareFile);
    return true;
}

//==============================================================================
void openFirmwareUpgrader (int productId, juce::Component* centreOn, bool showWarning, bool onlineMode)
{
    serviceMode = false;

    if (showWarning && ! juce::AlertWindow::showOkCancelBox (
                           juce::MessageBoxIconType::InfoIcon, "Firmware Upgrader about to start",
                           upgradeWarningLines().joinIntoString ("\n"), "OK", "Cancel", centreOn, nullptr))
        return;

    // The window's close button goes through the page, as Escape does.
    auto* window = new UpgraderWindow (new FirmwareUpgradeComponent (productId, onlineMode), centreOn);
    window->enterModalState (true, nullptr, true);
    window->runModalLoop();
}
} // namespace varo

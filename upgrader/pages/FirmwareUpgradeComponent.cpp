#include "FirmwareUpgradeComponent.h"

#include "io/PrintableText.h"

#include "DeviceSelectComponent.h"
#include "FirmwareSelectComponent.h"
#include "app/AboutComponent.h"
#include "upgrader/FirmwareCatalogue.h"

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
                       : "Download the latest firmware on " + quoted (AboutComponent::makerWebSite.toString (false)) +
                             ", then click the \"Load File\" button to browse the firmware file.";
        default: return "Click " + quoted ("Upgrade") + " to start the file upload process.";
    }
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

    dialogs.choosePort = [this]() -> std::optional<juce::String>
    {
        DeviceSelectComponent chooser;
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

    dialogs.pause = [] (int milliseconds) { juce::Thread::sleep (milliseconds); };

    refreshStepButtons();
    setSize (514, 464);
}

FirmwareUpgradeComponent::~FirmwareUpgradeComponent()
{
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (&windowKeys);

    // A device this page put into its loader must not stay there.
    resetDevicesInUpgradeMode();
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
        upgradeHandler = std::make_unique<MidiInputHandler> (*this);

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

bool FirmwareUpgradeComponent::handleHiddenKey (const juce::KeyPress& key)
{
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
}

//==============================================================================
void FirmwareUpgradeComponent::connect()
{
    onlineMode = onlineModeAtOpen;
    runningPortName.clear();
    setStep (-1);

    // A device that has just been plugged in may need a few seconds to show
    // its ports.
    for (int attempt = 1; attempt <= 5 && DeviceSelectComponent::listPortNames().isEmpty(); ++attempt)
    {
        dialogs.pause (1000);
        setTitleSuffix ("(" + juce::String (attempt) + ")");
    }

    const auto chosen = dialogs.choosePort();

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

    if (sendUpgradeModeRequest (runningPortName, currentProduct.getId()))
    {
        setStep (1);
        dialogs.pause (1300);
    }
}

void FirmwareUpgradeComponent::activate()
{
    setStep (1);
    dialogs.pause (500);
    handler();
    stepButtons[0].setEnabled (false);
    stepButtons[1].setEnabled (false);

    const auto failed = [this]
    {
        setStep (1);
        stepButtons[0].setEnabled (true);
    };

    const auto chosen = dialogs.choosePort();

    if (! chosen.has_value())
        return failed();

    upgradePortName = *chosen;

    if (! serviceMode && ! upgradePortName.containsWholeWord (upgradePortWord))
    {
        dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, "Step 3",
                             "Please select the unit \"Varo firmware upgrade\"");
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
    // Its dialogs run modal loops, in which a second click could arrive.
    if (choosingFirmware)
        return;

    const juce::ScopedValueSetter<bool> choosing (choosingFirmware, true);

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

    const auto result = run.runUpgrade();
    run.closePorts();
    dialogs.pause (800);
    setStatusText ("Firmware Upgrade");

    if (result.wasOk())
    {
        dialogs.showMessage (juce::MessageBoxIconType::InfoIcon, "Firmware Upgrade Success",
                             "Your firmware has been upgraded!");
        dialogs.pause (600);
        setStep (4);
    }
    else
    {
        dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, "Firmware Upgrade Error",
                             ordo::printableMessage (result));
    }

    dialogs.pause (300);
    setStepButtonsBusy (false);
    setStep (-1);
    dialogs.pause (600);
    runningPortName.clear();
    upgradePortName.clear();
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
    fetchFirmwareCatalogue (baseUrl, currentProduct.getId(), catalogue);

    // Without entries the user picks a file, with no message.
    if (catalogue.getNumChildren() == 0)
        return false;

    const auto url = dialogs.chooseVersion (catalogue, baseUrl);

    if (! url.has_value())
        return true;

    const juce::TemporaryFile downloaded;
    chosenFirmwareFile = downloaded.getFile();

    FirmwareDownload download (*url, chosenFirmwareFile);

    if (waitForDownload (download).failed())
    {
        dialogs.showMessage (juce::MessageBoxIconType::WarningIcon, "Firmware Donwload",
                             "Could not download firmware file");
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

    juce::DialogWindow::LaunchOptions options;
    setUpDialog (options, windowTitle, centreOn);
    options.content.setOwned (new FirmwareUpgradeComponent (productId, onlineMode));
    options.runModal();
}
} // namespace varo

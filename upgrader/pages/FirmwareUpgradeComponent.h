#pragma once

#include "upgrader/MidiInputHandler.h"
#include "upgrader/UpgradeProcedure.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace varo
{
/** Toggled by the T key; cleared whenever the upgrader opens. In service
    mode the Connect step takes an unrecognised port as the product the
    upgrader was opened for, and Activate takes any port. Message thread.
*/
extern bool serviceMode;

/*  The firmware upgrader's page: five numbered steps, each started by its
    own button (Connect, Erase, Activate, Select Version or Load File,
    Upgrade), their instructions, a status line and a progress bar.

    The page owns the upgrade run's MidiInputHandler and reports to it as its
    owner; the request, the choice of the upgrade-mode port, the run and the
    reset follow the UpgradeProcedure. Destroying the page tells the device
    it put into firmware upgrade mode to reset, and no other. Everything runs on the message thread. A step's pauses,
    its download and its run keep the message loop going, so the window
    repaints (the step buttons are greyed during the pauses and the run),
    and the choosers and message boxes run modal loops: a click that arrives
    meanwhile, or that began with a press meanwhile, starts nothing. Escape
    during a step closes the window once the step is over.
*/
class FirmwareUpgradeComponent : public juce::Component, public juce::Button::Listener, public UpgradeHandlerOwner
{
public:
    using MidiInputHandler = varo::MidiInputHandler;

    FirmwareUpgradeComponent (int productId, bool onlineMode);
    ~FirmwareUpgradeComponent() override;

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void parentHierarchyChanged() override;
    void buttonClicked (juce::Button* button) override;

    /** Records step k (-1 for none) with its progress, and enables the
        buttons it allows.
    */
    void setStep (int k);
    void refreshStepButtons();
    void setStepButtonsBusy (bool busy);

    /** "Firmware Upgrade", then ": " and the text when it is not empty. */
    void setTitleSuffix (const juce::String& text);

    // UpgradeHandlerOwner
    void setStatusText (const juce::String& text) override;
    void setUpgradeProgress (int done, int total) override;
    ProductId getCurrentProduct() const override { return currentProduct; }

    /** Select Version or Load File: an image into the handler; false when
        nothing was loaded.
    */
    bool chooseFirmware();

    //==============================================================================
    /** How the page asks and tells the user. By default the modal choosers,
        file chooser and message boxes, and a pause that keeps the message
        loop running; tests put their own here.
    */
    struct Dialogs
    {
        std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& text)> showMessage;

        /** The port chooser, offering these names: the chosen name, or
            nothing when not ended with OK.
        */
        std::function<std::optional<juce::String> (const juce::StringArray& portNames)> choosePort;

        /** The version chooser on the catalogue: the chosen image's address,
            or nothing when not ended with OK.
        */
        std::function<std::optional<juce::URL> (const juce::ValueTree& catalogue, const juce::URL& baseUrl)>
            chooseVersion;

        /** "Choose The Firmware File": a file, or an invalid one when cancelled. */
        std::function<juce::File (const juce::File& startAt)> chooseFile;

        std::function<void (int milliseconds)> pause;
    };

    Dialogs& getDialogs() noexcept { return dialogs; }

    int getStep() const noexcept { return step; }
    bool isStepRunning() const noexcept { return stepRunning; }
    double getProgress() const noexcept { return progress; }
    bool isOnlineMode() const noexcept { return onlineMode; }
    const juce::String& getTitleText() const noexcept { return title; }
    const juce::String& getRunningPortName() const noexcept { return runningPortName; }
    const juce::String& getUpgradePortName() const noexcept { return upgradePortName; }
    juce::TextButton& getStepButton (int index) { return stepButtons[index]; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getInstruction (int index) { return stepInstructions[index]; }
    juce::Label& getNoteText() noexcept { return noteText; }
    MidiInputHandler* getUpgradeHandler() noexcept { return upgradeHandler.get(); }

    /** The window is being closed (its close button, Escape). During a step
        the page takes it: an upgrade run stops at its next block boundary
        and resets the device, and the window closes once the step is over;
        true then. False when no step runs: the window may close now.
    */
    bool closeOnceStepIsOver();

    static constexpr int numSteps = 5;

private:
    void connect();
    void erase();
    void activate();
    void selectVersion();
    void upgrade();

    MidiInputHandler& handler();

    /** A pause of the step under way, the step buttons disabled meanwhile.
        False when the page was closed during it: the step must stop at once.
    */
    bool pause (int milliseconds);

    /** Handles what arrived while the step blocked the message thread (a
        click queued during a pause), while the step still counts as running.
    */
    void takeInputThatArrivedDuringStep();

    /** The ports the Activate step offers: every MIDI input but the
        upgrade-mode ports that were there before the Erase step's request.
    */
    juce::StringArray portsActivateOffers() const;

    /** T, M and F1: true when the key was one of them. */
    bool handleHiddenKey (const juce::KeyPress& key);

    /** Brings the window's keys to the page, whichever child has the focus
        (the window itself has it when it opens).
    */
    struct WindowKeys : juce::KeyListener
    {
        explicit WindowKeys (FirmwareUpgradeComponent& owner)
            : page (owner)
        {
        }

        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return page.handleHiddenKey (key); }

        FirmwareUpgradeComponent& page;
    };

    WindowKeys windowKeys { *this };

    /** Notes, for every press of the mouse, whether a step was running: the
        click its release makes belongs to that time, however late JUCE
        delivers it or re-enables the button under it.
    */
    struct PressWatcher : juce::MouseListener
    {
        explicit PressWatcher (FirmwareUpgradeComponent& owner)
            : page (owner)
        {
        }

        void mouseDown (const juce::MouseEvent&) override { page.pressBeganDuringStep = page.stepRunning; }
        void mouseUp (const juce::MouseEvent&) override { page.pressBeganDuringStep = false; }

        FirmwareUpgradeComponent& page;
    };

    PressWatcher pressWatcher { *this };
    juce::Component::SafePointer<juce::Component> keyWindow;
    void showTitle();
    bool chooseFromServer (bool& loaded);
    bool chooseFile();

    bool onlineMode;
    const bool onlineModeAtOpen;
    juce::Label stepTitles[numSteps];
    juce::Label stepCaptions[numSteps];
    juce::Label stepInstructions[numSteps];
    juce::TextButton stepButtons[numSteps];
    juce::Label noteCaption;
    juce::Label noteText;
    juce::Label statusLabel;
    juce::CriticalSection lock;
    int step = -1;
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    juce::String runningPortName;
    juce::String upgradePortName;
    juce::File chosenFirmwareFile;
    const int productIdAtOpen;
    juce::ValueTree catalogue;
    std::atomic<bool> stopRun { false }; // outlives the handler, which reads it
    std::unique_ptr<MidiInputHandler> upgradeHandler;
    ProductId currentProduct;

    Dialogs dialogs;
    juce::String title { "Firmware Upgrade" };
    bool stepRunning = false;
    bool pressBeganDuringStep = false;
    bool closeWhenStepEnds = false;

    /** The request, the ports it may go on with, the run and the reset, by
        the same rules as the command-line tool's.
    */
    UpgradeProcedure procedure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpgradeComponent)
};

/** Asks (when showWarning) whether to go on, then runs the "Firmware Upgrade"
    window modally, centred on the component, until the user closes it.
    Message thread.
*/
void openFirmwareUpgrader (int productId, juce::Component* centreOn, bool showWarning, bool onlineMode);
} // namespace varo

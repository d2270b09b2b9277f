#pragma once

#include "LoaderProtocol.h"
#include "platform/MidiPorts.h"

#include <atomic>

/*  The upgrade run: the object that opens a device's upgrade-mode port, holds
    the firmware image and writes it to the device's loader, listening for the
    loader's answers.

    runUpgrade() runs on the thread that owns the handler (the message thread
    in the editor, the main thread of the command-line tool) and blocks it for
    the length of the run. While it waits for an answer it keeps the message
    loop running when it is on the message thread, so the window repaints. The
    answers arrive on the port layer's input thread, which only sets the
    atomic answer flags and wakes the waiting run.
*/
namespace varo
{
/** What the run reports to whoever shows it (the upgrader page, the
    command-line tool, a test). Called on the run's thread.
*/
class UpgradeHandlerOwner
{
public:
    virtual ~UpgradeHandlerOwner() = default;

    virtual void setStatusText (const juce::String& text) = 0;

    /** The run has done `done` of `total` units: the page shows
        0.8 + 0.2 * done / total.
    */
    virtual void setUpgradeProgress (int done, int total) = 0;

    virtual ProductId getCurrentProduct() const = 0;

protected:
    // Owners may copy themselves (a test starts a fresh record this way),
    // never through this interface.
    UpgradeHandlerOwner() = default;
    UpgradeHandlerOwner (const UpgradeHandlerOwner&) = default;
    UpgradeHandlerOwner& operator= (const UpgradeHandlerOwner&) = default;
};

/** One block of a run, as it is sent. */
struct LoaderStep
{
    juce::uint8 command = 0;
    LoaderBlock block;

    /** For a packet: where the image position stands after it. */
    int imageEnd = 0;
};

/** The blocks of a whole run for this image: connect, erase, the packets and
    reset. Fails with "Wrong file or cannot find this file!" for an image of
    a size that cannot be sent.
*/
juce::Result planUpgradeRun (int productId, const juce::MemoryBlock& image, std::vector<LoaderStep>& steps);

/** Reads a firmware image file. A file that cannot be read, or that is too
    large to be an image (63,488 bytes or more, not read at all), gives an
    empty block.
*/
juce::MemoryBlock readFirmwareImage (const juce::File& file);

/** The warning shown before an upgrade starts, line by line. */
juce::StringArray upgradeWarningLines();

/** Sends the upgrade-mode request to a running device: twice the long form,
    each followed by the short form for the Tonda 3-6. False when the port
    could not be opened (nothing is sent then).
*/
bool sendUpgradeModeRequest (const juce::String& runningPortName, int productId);

/** Sends the reset block to the upgrade-mode port of that name (each byte
    after 2 ms, then 10 ms), without waiting for an answer; false when it is
    not there or does not open.
*/
bool resetDeviceInUpgradeMode (const juce::String& portName);

/** The names of the upgrade-mode ports there are now, outputs and inputs. */
juce::StringArray listUpgradeModePorts();

class MidiInputHandler : public ordo::MidiInputPortCallback
{
public:
    explicit MidiInputHandler (UpgradeHandlerOwner& owner);
    ~MidiInputHandler() override;

    /** Opens the input and the output of that name (closing any open ones)
        and starts the input. Says nothing; ask portsOpen().
    */
    void openPorts (const juce::String& portName);
    void closePorts();
    bool portsOpen() const;
    bool inputOpen() const { return input != nullptr; }
    bool outputOpen() const { return output != nullptr; }

    /** Reads an image file. A file that cannot be read, or is too large to
        be an image (63,488 bytes or more, not read at all), leaves no image.
    */
    void loadFirmware (const juce::File& file);
    const juce::File& getFirmwareFile() const noexcept { return firmwareFile; }
    int getImageSize() const noexcept { return (int) image.getSize(); }

    /** The product the handler was made for (its owner's at that moment). */
    int getProductId() const noexcept { return productId; }

    /** Writes the image to the loader of the device on the open port. Ok when
        the device confirmed the reset; otherwise one of the UpgradeText texts.
    */
    juce::Result runUpgrade();

    void clearAcknowledgements();

    /** Whether the loader has answered the block of this command since the
        flags were last cleared.
    */
    bool isAcknowledged (juce::uint8 command) const noexcept;

    /** On the port layer's input thread: sets the flag the answer stands for. */
    void handleIncomingMidiMessage (ordo::MidiInputPort& source, const juce::MidiMessage& message) override;

    /** On the port layer's input thread: the device has gone (unplugged, or
        restarted); a run waiting for its answer ends at once.
    */
    void inputPortClosed (ordo::MidiInputPort& source) override;

    /** The wait for one answer, in slices of 33 ms. */
    static constexpr double sliceMs = 33.0;
    static constexpr int answerSlices = 180;
    static constexpr int packetAnswerSlices = 210;

    /** Shortens the slices (tests of the answer limits); the limits keep
        their number of slices.
    */
    void setSliceMs (double milliseconds) noexcept { answerSliceMs = milliseconds; }

    /** While the flag is set, a run stops at the next block boundary: the
        block in flight goes out whole and its answer is awaited as usual (a
        loader cannot read a cut block, and would then not read the reset
        either). Then the reset block goes to the port and its answer is
        awaited: the run fails with UpgradeText::stoppedAndReset or, without
        the answer, UpgradeText::stoppedInLoader. A stop that comes once the
        reset is under way changes nothing. The flag may be set from any
        thread, or from a signal handler; it must outlive the handler.
    */
    void setStopFlag (const std::atomic<bool>* flag) noexcept { stopFlag = flag; }

    /** Sends the reset block to the open port and waits for its answer (the
        same limit as a run's reset). True when the device answered it.
    */
    bool leaveUpgradeMode();

private:
    enum class Pause
    {
        before,
        after
    };

    bool sendBlock (const LoaderBlock& block, Pause pause, double milliseconds);
    bool sendPacket (const LoaderBlock& block, int& pacingCounter);
    bool waitForAnswer (std::atomic<bool>& flag, int slices);
    juce::Result fail (const char* text);
    juce::Result stopAtBlockBoundary();
    bool stopRequested() const noexcept { return stopFlag != nullptr && stopFlag->load(); }

    UpgradeHandlerOwner& owner;
    std::unique_ptr<ordo::MidiInputPort> input;
    std::unique_ptr<ordo::MidiOutputPort> output;
    juce::File firmwareFile;
    juce::MemoryBlock image;
    int productId = 0;

    /** Every second packet byte waits 1 ms on the systems that need it (taken
        when the handler is made).
    */
    bool pacePackets = true;

    double answerSliceMs = sliceMs;
    const std::atomic<bool>* stopFlag = nullptr;

    std::atomic<bool> resetAcknowledged { false };
    std::atomic<bool> packetAcknowledged { false };
    std::atomic<bool> eraseAcknowledged { false };
    std::atomic<bool> connectAcknowledged { false };
    std::atomic<bool> deviceGone { false };
    juce::WaitableEvent answerArrived;

    JUCE_DECLARE_NON_COPYABLE (MidiInputHandler)
};
} // namespace varo

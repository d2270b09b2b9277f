#pragma once

#include "MidiInputHandler.h"

#include <atomic>
#include <optional>

/*  One firmware upgrade, from the request to the running device to the
    device's return to its running mode: the rules the upgrader window and
    `ordo upgrade` both follow, kept in one place.

    - Blocks go only to an upgrade-mode port that appeared after this
      procedure's own request. A port that was there before belongs to
      another device, or to an upgrade that was interrupted: its loader
      would take blocks meant for the device that was asked.
    - A run stops only at a block boundary (MidiInputHandler::setStopFlag).
    - Whatever ends a run, the reset goes to the port that was upgraded and
      to no other, and its answer is awaited, so that the caller can say
      where the device is.

    Everything runs on the thread that owns the run's MidiInputHandler: the
    message thread in the upgrader window, the main thread of the
    command-line tool.
*/
namespace varo
{
/** Where a device stands once its run has ended. */
enum class DeviceState
{
    /** Nothing is known: no port was given to the run. */
    unknown,

    /** It answered the reset: it runs its firmware again. */
    running,

    /** It did not answer the reset and its upgrade-mode port is still there. */
    inUpgradeMode,

    /** Its upgrade-mode port has gone: unplugged, switched off or restarted. */
    gone
};

/** How a run ended. */
struct UpgradeOutcome
{
    /** Ok when the image is in and the device answered the reset; otherwise
        the run's UpgradeText, or the port that did not open.
    */
    juce::Result result = juce::Result::ok();

    /** The run was stopped from outside before its end. */
    bool stopped = false;

    DeviceState device = DeviceState::unknown;

    /** For a failed run, one sentence on where the device is now; empty when
        the run succeeded, or when the run's own text says it already.
    */
    juce::String describeDevice() const;
};

class UpgradeProcedure
{
public:
    UpgradeProcedure() = default;

    /** The outputs of devices in firmware upgrade mode now, a name for each
        port (several devices may show the same name).
    */
    static juce::StringArray upgradeModePortsNow();

    /** Notes the upgrade-mode ports there are, then sends the upgrade-mode
        request to the running device. False when its port did not open
        (nothing was sent, and the last request stays the one noted).
    */
    bool sendRequest (const juce::String& runningPortName, int productId);

    bool requestSent() const noexcept { return portsBeforeRequest.has_value(); }

    /** Forgets the request: a new device, a new upgrade. The port of the
        last run is kept for resetOwnDevice().
    */
    void forgetRequest() noexcept { portsBeforeRequest.reset(); }

    /** The upgrade-mode ports whose names were not there at all just before
        the request: the ones blocks may go to. A name there before, shown
        twice now, is none of them, as a port opened by that name might be
        the other device's. Empty before a request.
    */
    juce::StringArray newUpgradeModePorts() const;

    /** Whether a device has come up in upgrade mode since the request, by
        count: one more port of a name there before counts too.
    */
    bool deviceEnteredUpgradeModeSinceRequest() const;

    /** Waits for the first port of newUpgradeModePorts(), looking every
        50 ms; empty when none came in time, or once `stop` is set.
    */
    juce::String waitForNewUpgradePort (int milliseconds, const std::atomic<bool>* stop) const;

    /** After a wait for the port that ended without one: waits this much
        longer for a device that restarts late, whatever the user asks, and
        sends the reset to its port, so that it is not left in its loader.
        Returns that port's name, or empty when none came.
    */
    juce::String resetLateDevice (int milliseconds) const;

    /** Runs the handler's image to the port (opening it unless the handler
        has it open already), then brings the device out of its loader: a run
        that failed with the port still there sends the reset to that port
        only, and waits for its answer. With `stop` set, the run stops at
        the next block boundary (the handler reads the flag).
    */
    UpgradeOutcome run (MidiInputHandler& handler, const juce::String& upgradePort, const std::atomic<bool>* stop);

    /** Sends the reset to the devices this procedure put into their loader,
        without waiting for an answer: the chosen port, the port of the last
        run and the new upgrade-mode ports; no other. Used when the user
        leaves before the end. Returns how many ports got it.
    */
    int resetOwnDevice (const juce::String& chosenPort = {}) const;

private:
    std::optional<juce::StringArray> portsBeforeRequest;
    juce::String lastRunPort;
};
} // namespace varo

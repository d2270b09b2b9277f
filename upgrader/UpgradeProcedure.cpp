/*
 * Takes one device from its request to the end of its run by comparing lists of upgrade-mode port
 * names taken at different moments. sendRequest() keeps the list from just before the request, and
 * the port queries hold the current list against it, so they find nothing until a request has gone
 * out. run() then drives the caller's handler over one port, reads from the result's text how it
 * ended, and notes the port for resetOwnDevice().
 */
#include "UpgradeProcedure.h"

#include "ProductId.h"

namespace varo
{
juce::String UpgradeOutcome::describeDevice() const
{
    if (result.wasOk())
        return {};

    // A stopped run's text says where the device is already.
    if (result.getErrorMessage().startsWith (UpgradeText::stopped))
        return {};

    switch (device)
    {
        case DeviceState::running: return "The device answered the reset and is back in its running mode.";
        case DeviceState::inUpgradeMode:
            return "The device did not answer the reset: it is still in firmware upgrade mode.";
        case DeviceState::gone: return "The device is not in firmware upgrade mode.";
        case DeviceState::unknown: break;
    }

    return {};
}

//==============================================================================
juce::StringArray UpgradeProcedure::upgradeModePortsNow()
{
    juce::StringArray names;

    for (const auto& name : ordo::midiPorts().getOutputNames())
        if (isUpgradeModePort (name))
            names.add (name);

    return names;
}

bool UpgradeProcedure::sendRequest (const juce::String& runningPortName, int productId)
{
    // Listed before sending: a device that restarts at once would otherwise be counted among the
    // old ports.
    const auto before = upgradeModePortsNow();

    if (! sendUpgradeModeRequest (runningPortName, productId))
        return false;

    // Stored only once the request is out, so after a failed second try the first request's list
    // can still reveal the device it restarted.
    portsBeforeRequest = before;
    return true;
}

juce::StringArray UpgradeProcedure::newUpgradeModePorts() const
{
    if (! portsBeforeRequest.has_value())
        return {};

    juce::StringArray found;

    // Compares by name alone: with A there before and A, A, B there now, only B is returned.
    for (const auto& name : upgradeModePortsNow())
        if (! portsBeforeRequest->contains (name))
            found.addIfNotAlreadyThere (name);

    return found;
}

bool UpgradeProcedure::deviceEnteredUpgradeModeSinceRequest() const
{
    if (! portsBeforeRequest.has_value())
        return false;

    // Each port now must match one of those there were before.
    auto before = *portsBeforeRequest;

    for (const auto& name : upgradeModePortsNow())
    {
        const auto index = before.indexOf (name);

        if (index < 0)
            return true;

        // Each earlier port accounts for one present port. With A before and A, A now, the first A
        // uses up the entry and the second is not found, which gives true.
        before.remove (index);
    }

    return false;
}

juce::String UpgradeProcedure::waitForNewUpgradePort (int milliseconds, const std::atomic<bool>* stop) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);

    while (stop == nullptr || ! stop->load())
    {
        // Looks before checking the deadline, so a wait of zero or less still makes one check.
        if (const auto ports = newUpgradeModePorts(); ! ports.isEmpty())
            return ports[0];

        if (juce::Time::getMillisecondCounter() >= deadline)
            break;

        juce::Thread::sleep (50);
    }

    return {};
}

juce::String UpgradeProcedure::resetLateDevice (int milliseconds) const
{
    // The null flag means that a stop already asked for does not cut this wait short.
    const auto late = waitForNewUpgradePort (milliseconds, nullptr);

    if (late.isNotEmpty())
        resetDeviceInUpgradeMode (late);

    return late;
}

UpgradeOutcome
UpgradeProcedure::run (MidiInputHandler& handler, const juce::String& upgradePort, const std::atomic<bool>* stop)
{
    UpgradeOutcome outcome;
    // Noted before anything can fail, so resetOwnDevice() reaches this port even when it does not
    // open below.
    lastRunPort = upgradePort;
    handler.setStopFlag (stop);

    if (! handler.portsOpen() && upgradePort.isNotEmpty())
        handler.openPorts (upgradePort);

    // With no port named, the handler still runs and its own result is reported; the failure text
    // here is only for a named port that did not open.
    if (handler.portsOpen() || upgradePort.isEmpty())
        outcome.result = handler.runUpgrade();
    else
        outcome.result = juce::Result::fail ("Could not open the selected MIDI input device: " + upgradePort);

    handler.closePorts();

    const auto message = outcome.result.getErrorMessage();
    outcome.stopped = message.startsWith (UpgradeText::stopped) || (stop != nullptr && stop->load());

    // In both cases the reset has already been answered, so no second one is sent.
    if (outcome.result.wasOk() || message == UpgradeText::stoppedAndReset)
    {
        outcome.device = DeviceState::running;
        return outcome;
    }

    if (message == UpgradeText::stoppedInLoader)
    {
        outcome.device = DeviceState::inUpgradeMode;
        return outcome;
    }

    if (upgradePort.isEmpty())
        return outcome;

    // Listed afresh, as the device may have gone during the run; without its port there is nothing
    // to send a reset to.
    if (! upgradeModePortsNow().contains (upgradePort))
    {
        outcome.device = DeviceState::gone;
        return outcome;
    }

    // The run ended between blocks (a loader that stopped answering, a
    // port that did not open): the loader reads a reset now. Only this
    // port: another device in its loader is none of this run's business.
    handler.openPorts (upgradePort);
    const auto answered = handler.portsOpen() && handler.leaveUpgradeMode();
    handler.closePorts();

    // The ports are listed once more after an unanswered reset, to tell a device still in its
    // loader from one that left meanwhile.
    outcome.device = answered                                       ? DeviceState::running
                     : upgradeModePortsNow().contains (upgradePort) ? DeviceState::inUpgradeMode
                                                                    : DeviceState::gone;
    return outcome;
}

int UpgradeProcedure::resetOwnDevice (const juce::String& chosenPort) const
{
    auto ports = newUpgradeModePorts();
    // Either name may be empty, and both may also be among the new ports. Chosen A, last run A and
    // new ports A, B come down to A, B, so no name is sent the reset twice.
    ports.insert (0, lastRunPort);
    ports.insert (0, chosenPort);
    ports.removeEmptyStrings();
    ports.removeDuplicates (false);
    int count = 0;

    for (const auto& name : ports)
        if (resetDeviceInUpgradeMode (name))
            ++count;

    return count;
}
} // namespace varo

#pragma once

#include "platform/MidiPorts.h"
#include "upgrader/MidiInputHandler.h"

#include <functional>

/*  Pieces of the fake devices in upgrade mode that the loader tests script:
    the port's name, an owner of the run that shows nothing, and an output
    that hands every message the run sends to the device's loader, on the
    run's thread, as the bytes go out.
*/
namespace ordo::testing
{
inline constexpr const char* loaderPortName = "Varo firmware upgrade";

/** The run's owner, for a run that nobody watches: a MiraPro's upgrade. */
struct SilentUpgradeOwner : varo::UpgradeHandlerOwner
{
    void setStatusText (const juce::String&) override {}
    void setUpgradeProgress (int, int) override {}
    varo::ProductId getCurrentProduct() const override { return varo::ProductId (79); }
};

/** The upgrade-mode port's output: each message goes to take(), which says
    whether the device took it; a block of messages stops at the first it
    does not.
*/
class LoaderOutput final : public MidiOutputPort
{
public:
    explicit LoaderOutput (std::function<bool (const juce::MidiMessage&)> takeMessage)
        : take (std::move (takeMessage))
    {
    }

    juce::String getName() const override { return loaderPortName; }
    bool sendMessageNow (const juce::MidiMessage& message) override { return take (message); }

    bool sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override
    {
        for (const auto event : buffer)
            if (! take (event.getMessage()))
                return false;
        return true;
    }

    bool isConnected() const override { return true; }

private:
    const std::function<bool (const juce::MidiMessage&)> take;
};
} // namespace ordo::testing

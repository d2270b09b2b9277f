#include "platform/VirtualMidiPorts.h"
#include "upgrader/MidiInputHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

/*  An upgrade run on the message thread, as the upgrader page runs it: the
    message loop goes on while the run waits, so the window keeps painting.
*/
namespace
{
/** A loader that answers every whole block at once. */
struct InstantLoader : ordo::VirtualMidiDevice::Listener
{
    void messageReceived (const juce::MidiMessage& message) override
    {
        const auto byte = varo::decodeLoaderByte (message);
        if (byte < 0 || device == nullptr)
            return;

        block.push_back ((juce::uint8) byte);

        const auto size = block.size() > 14 && block[14] == varo::LoaderCommand::packet ? 530u : 17u;
        if (block.size() == size)
        {
            device->send (juce::MidiMessage (0x9F, block[14], 0));
            block.clear();
        }
    }

    ordo::VirtualMidiDevice* device = nullptr;
    varo::LoaderBlock block;
};

struct Owner : varo::UpgradeHandlerOwner
{
    void setStatusText (const juce::String& text) override { statuses.add (text); }
    void setUpgradeProgress (int, int) override {}
    varo::ProductId getCurrentProduct() const override { return varo::ProductId (79); }
    juce::StringArray statuses;
};

struct Ticker : juce::Timer
{
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};
} // namespace

TEST (UpgradeOnMessageThread, TheMessageLoopRunsWhileTheRunWaits)
{
    InstantLoader loader;
    juce::String error;
    auto device = ordo::VirtualMidiDevice::publish ("Varo firmware upgrade", loader, error);
    ASSERT_NE (device, nullptr) << error;
    loader.device = device.get();

    const juce::TemporaryFile file (".bin");
    juce::MemoryBlock image (1024, true);
    ASSERT_TRUE (file.getFile().replaceWithData (image.getData(), image.getSize()));

    Owner owner;
    varo::MidiInputHandler handler (owner);
    handler.loadFirmware (file.getFile());
    handler.openPorts ("Varo firmware upgrade");
    ASSERT_TRUE (handler.portsOpen());

    Ticker ticker;
    ticker.startTimer (5);

    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto result = handler.runUpgrade();

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (owner.statuses.size(), 4);
    EXPECT_GT (ticker.ticks, 0); // timers (and paints) ran during the run

    handler.closePorts();
    loader.device = nullptr;
}

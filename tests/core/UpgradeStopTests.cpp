#include "platform/PreciseWait.h"
#include "tools/mira-sim/LoaderReceiver.h"
#include "upgrader/MidiInputHandler.h"
#include "upgrader/UpgradeProcedure.h"

#include "support/LoaderPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

/*  Stopping a run: wherever the stop request comes, in whichever block, the
    loader reads every block whole, and what the run says about the device
    afterwards (back in its running mode, or still in its loader) is where the
    device is. A device left in its loader is finished by a second run with
    the same image.
*/
namespace
{
using ordo::testing::loaderPortName;
using Owner = ordo::testing::SilentUpgradeOwner;

/** A device in upgrade mode with the simulated unit's loader. It answers
    every block it takes, at once; a reset it takes brings it back to its
    running mode, where its upgrade-mode port is gone. The stop request comes
    as it receives the message numbered stopAtMessage (from 1). A deaf loader
    misses the first reset block sent to it (busy writing), and so stays.
*/
class StoppedLoader final : public ordo::MidiPortSystem
{
public:
    StoppedLoader (std::atomic<bool>& stopFlag, int stopAtMessage, bool deafToFirstReset)
        : stop (stopFlag)
        , stopAt (stopAtMessage)
        , deaf (deafToFirstReset)
    {
    }

    juce::StringArray getOutputNames() override
    {
        return inLoader ? juce::StringArray { loaderPortName } : juce::StringArray();
    }
    juce::StringArray getInputNames() override { return getOutputNames(); }

    std::unique_ptr<ordo::MidiOutputPort> openOutput (int index) override
    {
        return inLoader && index == 0 ? std::make_unique<ordo::testing::LoaderOutput> (
                                            [this] (const juce::MidiMessage& message) { return take (message); })
                                      : nullptr;
    }

    std::unique_ptr<ordo::MidiInputPort> openInput (int index, ordo::MidiInputPortCallback& answers) override
    {
        if (! inLoader || index != 0)
            return nullptr;

        auto port = std::make_unique<Input>();
        input = port.get();
        callback = &answers;
        return port;
    }

    using MidiPortSystem::openInput;
    using MidiPortSystem::openOutput;

    bool inLoader = true;
    juce::StringArray errors; // the loader's protocol errors
    const std::vector<juce::uint8>& image() const noexcept { return receiver.getImage(); }

private:
    class Input final : public ordo::MidiInputPort
    {
    public:
        juce::String getName() const override { return loaderPortName; }
        void start() override {}
        void stop() override {}
    };

    // On the run's thread, as the bytes go out; the answer goes back on it
    // too, before the send returns, as the fastest loader's would.
    bool take (const juce::MidiMessage& message)
    {
        if (! inLoader)
            return false;

        if (++numMessages == stopAt)
            stop = true;

        auto timed = message;
        timed.setTimeStamp (ordo::PreciseWait::now());
        const auto outcome = receiver.handleMessage (timed);

        if (outcome.error.isNotEmpty())
            errors.add (outcome.error);

        if (! outcome.block.has_value())
            return true;

        if (outcome.block->kind == LoaderReceiver::BlockKind::reset)
        {
            if (std::exchange (deaf, false))
                return true;

            inLoader = false;
        }

        if (callback != nullptr)
            callback->handleIncomingMidiMessage (*input, LoaderReceiver::makeAnswer (*outcome.block));

        return true;
    }

    std::atomic<bool>& stop;
    const int stopAt;
    bool deaf;
    LoaderReceiver receiver;
    int numMessages = 0;
    Input* input = nullptr;
    ordo::MidiInputPortCallback* callback = nullptr;
};

enum class Said
{
    runningMode,
    loaderMode,
    neither
};

Said whatTheRunSaid (const varo::UpgradeOutcome& outcome)
{
    switch (outcome.device)
    {
        case varo::DeviceState::running: return Said::runningMode;
        case varo::DeviceState::inUpgradeMode: return Said::loaderMode;
        case varo::DeviceState::gone:
        case varo::DeviceState::unknown: break;
    }

    return Said::neither;
}

/** A run as the window and ordo make it: through the upgrade procedure,
    which resets the device after a run that did not end with its reset.
*/
varo::UpgradeOutcome runAgainst (StoppedLoader& loader, const juce::File& image, const std::atomic<bool>* stopFlag)
{
    const ordo::ScopedMidiPortSystem scope (loader);
    Owner owner;
    varo::MidiInputHandler handler (owner);
    handler.setSliceMs (1.0); // a deaf loader costs 180 ms, not 6 s
    handler.loadFirmware (image);
    varo::UpgradeProcedure procedure;
    return procedure.run (handler, loaderPortName, stopFlag);
}
} // namespace

TEST (UpgradeRunStop, AStopAnywhereLeavesTheDeviceWhereTheRunSaysItIs)
{
    // Two packets, the second one short.
    constexpr size_t imageSize = 700;
    std::vector<juce::uint8> bytes (imageSize);
    for (size_t i = 0; i < imageSize; ++i)
        bytes[i] = (juce::uint8) (i * 13 + 5);

    const juce::TemporaryFile file (".bin");
    ASSERT_TRUE (file.getFile().replaceWithData (bytes.data(), bytes.size()));

    auto expectedImage = bytes;
    expectedImage.resize (2 * varo::packetPayloadSize, 0xFF);

    // Where each block kind starts and how long it is, in messages.
    struct Span
    {
        const char* kind;
        int first;
        int length;
    };
    const Span spans[] = {
        { "connect", 1, 17 }, { "erase", 18, 17 }, { "packets", 35, 2 * 530 }, { "reset", 1095, 17 }
    };

    for (int seed = 1; seed <= 16; ++seed)
    {
        std::mt19937 random ((unsigned) seed);
        const auto& span = spans[(size_t) seed % std::size (spans)];
        const auto stopAt = span.first + (int) (random() % (unsigned) span.length);
        const auto deaf = (seed / 4) % 2 == 1;
        SCOPED_TRACE (juce::String ("seed ") + juce::String (seed) + ": stop at message " + juce::String (stopAt) +
                      " (" + span.kind + ")" + (deaf ? ", the first reset is missed" : ""));

        std::atomic<bool> stopFlag { false };
        StoppedLoader loader (stopFlag, stopAt, deaf);
        const auto outcome = runAgainst (loader, file.getFile(), &stopFlag);
        const auto& result = outcome.result;

        // Every block arrived whole.
        EXPECT_EQ (loader.errors.joinIntoString ("\n").toStdString(), "");

        switch (whatTheRunSaid (outcome))
        {
            case Said::runningMode: EXPECT_FALSE (loader.inLoader) << result.getErrorMessage(); break;

            case Said::loaderMode:
            {
                ASSERT_TRUE (loader.inLoader) << result.getErrorMessage();

                // What the command the user is given does: the same image,
                // straight to the loader, with nothing stopping it.
                const auto finished = runAgainst (loader, file.getFile(), nullptr).result;
                EXPECT_TRUE (finished.wasOk()) << finished.getErrorMessage();
                EXPECT_FALSE (loader.inLoader);
                EXPECT_EQ (loader.image(), expectedImage);
                EXPECT_EQ (loader.errors.joinIntoString ("\n").toStdString(), "");
                break;
            }

            case Said::neither:
                ADD_FAILURE() << "the run did not say where the device is: " << result.getErrorMessage();
                break;
        }
    }
}

#include "platform/PreciseWait.h"
#include "upgrader/MidiInputHandler.h"

#include "support/LoaderPorts.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

/*  The loader's timing, seen from the sender: the pauses the run makes
    between the bytes of each block, and the time it gives the loader to
    answer each block. A scripted loader records when each byte left and
    answers each block after a delay of the test's choosing.
*/
namespace
{
using ordo::testing::loaderPortName;
using Owner = ordo::testing::SilentUpgradeOwner;

/** One byte as it left the sender. */
struct SentByte
{
    juce::uint8 byte;
    double time;      // PreciseWait::now(), in seconds
    int block;        // 0 connect, 1 erase, 2... packets, then reset
    int indexInBlock; // from 0
};

/** A device in upgrade mode whose loader answers every block after the delay
    the test gives for that block's command (none: no answer).
*/
class ScriptedLoader final : public ordo::MidiPortSystem
{
public:
    explicit ScriptedLoader (std::map<juce::uint8, double> answerDelaysMs)
        : delays (std::move (answerDelaysMs))
        , answerer ([this] { deliverAnswers(); })
    {
    }

    ~ScriptedLoader() override
    {
        {
            const std::scoped_lock lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        answerer.join();
    }

    juce::StringArray getOutputNames() override { return { loaderPortName }; }
    juce::StringArray getInputNames() override { return { loaderPortName }; }

    std::unique_ptr<ordo::MidiOutputPort> openOutput (int index) override
    {
        return index == 0 ? std::make_unique<ordo::testing::LoaderOutput> ([this] (const juce::MidiMessage& message)
                                                                           { return take (message); })
                          : nullptr;
    }

    std::unique_ptr<ordo::MidiInputPort> openInput (int index, ordo::MidiInputPortCallback& receiver) override
    {
        return index == 0 ? std::make_unique<Input> (*this, receiver) : nullptr;
    }

    using MidiPortSystem::openInput;
    using MidiPortSystem::openOutput;

    std::vector<SentByte> sent; // the run's thread only

private:
    class Input final : public ordo::MidiInputPort
    {
    public:
        Input (ScriptedLoader& loaderToUse, ordo::MidiInputPortCallback& callbackToUse)
            : loader (loaderToUse)
        {
            const std::scoped_lock lock (loader.mutex);
            loader.input = this;
            loader.callback = &callbackToUse;
        }

        ~Input() override
        {
            // No answer reaches a callback that has gone.
            const std::scoped_lock lock (loader.mutex);
            loader.input = nullptr;
            loader.callback = nullptr;
        }

        juce::String getName() const override { return loaderPortName; }
        void start() override {}
        void stop() override {}

    private:
        ScriptedLoader& loader;
    };

    bool take (const juce::MidiMessage& message)
    {
        const auto byte = varo::decodeLoaderByte (message);

        if (byte < 0)
            return true;

        block.push_back ((juce::uint8) byte);
        sent.push_back ({ (juce::uint8) byte, ordo::PreciseWait::now(), blockIndex, (int) block.size() - 1 });

        // The command, byte 14, tells the block's length.
        const auto length = block.size() > 14 && block[14] == varo::LoaderCommand::packet ? 530u : 17u;

        if (block.size() == length)
        {
            const auto command = block[14];
            block.clear();
            ++blockIndex;

            if (const auto delay = delays.find (command); delay != delays.end())
            {
                {
                    const std::scoped_lock lock (mutex);
                    answers.emplace (ordo::PreciseWait::now() + delay->second / 1000.0, command);
                }
                wake.notify_all();
            }
        }

        return true;
    }

    void deliverAnswers()
    {
        std::unique_lock lock (mutex);

        while (! stopping)
        {
            if (answers.empty())
            {
                wake.wait (lock);
                continue;
            }

            const auto [due, command] = *answers.begin();
            const auto now = ordo::PreciseWait::now();

            if (due > now)
            {
                wake.wait_for (lock, std::chrono::microseconds ((long long) ((due - now) * 1.0e6)));
                continue;
            }

            answers.erase (answers.begin());

            // As the loader answers: a message whose first data byte is the
            // block's command.
            if (callback != nullptr)
                callback->handleIncomingMidiMessage (*input, juce::MidiMessage (0x9F, command, 0));
        }
    }

    std::map<juce::uint8, double> delays;
    std::vector<juce::uint8> block; // the run's thread only
    int blockIndex = 0;

    std::mutex mutex; // guards what follows
    std::condition_variable wake;
    std::multimap<double, juce::uint8> answers;
    bool stopping = false;
    Input* input = nullptr;
    ordo::MidiInputPortCallback* callback = nullptr;

    std::thread answerer; // last: it starts when everything else is there
};

const std::map<juce::uint8, double> answerAtOnce {
    { varo::LoaderCommand::connect, 0.0 },
    { varo::LoaderCommand::erase, 0.0 },
    { varo::LoaderCommand::packet, 0.0 },
    { varo::LoaderCommand::reset, 0.0 },
};

class LoaderTiming : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::MemoryBlock bytes (imageSize);
        for (size_t i = 0; i < imageSize; ++i)
            static_cast<juce::uint8*> (bytes.getData())[i] = (juce::uint8) (i * 7);

        ASSERT_TRUE (image.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
    }

    /** A run against the loader; the slice length is the seam that shortens
        the answer limits (the number of slices stays the loader's).
    */
    juce::Result run (ScriptedLoader& loader, double sliceMs = varo::MidiInputHandler::sliceMs)
    {
        const ordo::ScopedMidiPortSystem scope (loader);
        Owner owner;
        varo::MidiInputHandler handler (owner);
        handler.setSliceMs (sliceMs);
        handler.loadFirmware (image.getFile());
        handler.openPorts (loaderPortName);
        EXPECT_TRUE (handler.portsOpen());
        return handler.runUpgrade();
    }

    static constexpr size_t imageSize = 1024; // two packets
    const juce::TemporaryFile image { ".bin" };
};

/** The bytes of one block, in order. */
std::vector<SentByte> blockOf (const std::vector<SentByte>& sent, int block)
{
    std::vector<SentByte> bytes;
    for (const auto& byte : sent)
        if (byte.block == block)
            bytes.push_back (byte);
    return bytes;
}

double gapMs (const SentByte& earlier, const SentByte& later)
{
    return (later.time - earlier.time) * 1000.0;
}

// The pauses are the loader's minimums; a timer that fires a hair early is
// not a fault of the run, so the checks allow 20 microseconds.
constexpr double toleranceMs = 0.02;
} // namespace

TEST_F (LoaderTiming, EveryBlockIsPacedAsTheLoaderNeeds)
{
    ScriptedLoader loader (answerAtOnce);
    ASSERT_TRUE (run (loader).wasOk());

    const auto connect = blockOf (loader.sent, 0);
    const auto erase = blockOf (loader.sent, 1);
    const auto firstPacket = blockOf (loader.sent, 2);
    const auto reset = blockOf (loader.sent, 4);
    ASSERT_EQ (connect.size(), 17u);
    ASSERT_EQ (erase.size(), 17u);
    ASSERT_EQ (firstPacket.size(), 530u);
    ASSERT_EQ (reset.size(), 17u);

    // Connect and erase: 1 ms between bytes; reset: 2 ms before each byte.
    for (const auto& [bytes, minimumMs, name] :
         { std::tuple { &connect, 1.0, "connect" }, std::tuple { &erase, 1.0, "erase" },
           std::tuple { &reset, 2.0, "reset" } })
        for (size_t i = 1; i < bytes->size(); ++i)
            EXPECT_GE (gapMs ((*bytes)[i - 1], (*bytes)[i]), minimumMs - toleranceMs) << name << " byte " << i;

    // The erase takes 100 ms after its last byte before anything follows.
    EXPECT_GE (gapMs (erase.back(), firstPacket.front()), 100.0 - toleranceMs);

    // Packets: every second byte of the run's packet bytes waits 1 ms, the
    // count carried from one packet to the next.
    std::vector<SentByte> packetBytes;
    for (int block = 2; block <= 3; ++block)
        for (const auto& byte : blockOf (loader.sent, block))
            packetBytes.push_back (byte);

    ASSERT_EQ (packetBytes.size(), 1060u);
    int paced = 0;
    for (size_t k = 1; k < packetBytes.size(); k += 2)
    {
        EXPECT_GE (gapMs (packetBytes[k - 1], packetBytes[k]), 1.0 - toleranceMs) << "packet byte " << k;
        ++paced;
    }
    EXPECT_EQ (paced, 530);
}

TEST_F (LoaderTiming, EachAnswerLimitHoldsJustInsideAndJustOutside)
{
    // 2 ms slices: 180 slices are 360 ms, 210 slices 420 ms. The erase's wait
    // begins 100 ms after its last byte, when its pause is over.
    constexpr double slice = 2.0;
    const auto limitOf = [] (juce::uint8 command)
    {
        // The loader's limits, written out: 210 slices for a packet, 180 for
        // the others.
        const auto slices = command == varo::LoaderCommand::packet ? 210 : 180;
        return slices * slice + (command == varo::LoaderCommand::erase ? 101.0 : 0.0);
    };

    const std::pair<juce::uint8, const char*> blocks[] = {
        { varo::LoaderCommand::connect, varo::UpgradeText::noConnect },
        { varo::LoaderCommand::erase, varo::UpgradeText::noErase },
        { varo::LoaderCommand::packet, varo::UpgradeText::noPacket },
        { varo::LoaderCommand::reset, varo::UpgradeText::noReset },
    };

    for (const auto& [command, failure] : blocks)
    {
        for (const auto& [share, passes] : { std::pair { 0.75, true }, std::pair { 1.3, false } })
        {
            SCOPED_TRACE (juce::String ("command ") + juce::String (command) + ", answer at " + juce::String (share) +
                          " of the limit");
            auto delays = answerAtOnce;
            delays[command] = limitOf (command) * share;

            ScriptedLoader loader (delays);
            const auto result = run (loader, slice);

            EXPECT_EQ (result.wasOk(), passes) << result.getErrorMessage();
            EXPECT_EQ (result.getErrorMessage(), passes ? "" : failure);
        }
    }
}

TEST_F (LoaderTiming, TheRealLimitsHoldAtTheirFullLength)
{
    // Once at the loader's own 33 ms slices: an erase answered after 90 % of
    // its limit passes; a packet answered after 110 % of its own fails.
    auto late = answerAtOnce;
    late[varo::LoaderCommand::erase] = 101.0 + 0.9 * 180 * 33.0;
    ScriptedLoader slowEraser (late);
    EXPECT_TRUE (run (slowEraser).wasOk());

    late = answerAtOnce;
    late[varo::LoaderCommand::packet] = 1.1 * 210 * 33.0;
    ScriptedLoader slowWriter (late);
    EXPECT_EQ (run (slowWriter).getErrorMessage(), varo::UpgradeText::noPacket);
}

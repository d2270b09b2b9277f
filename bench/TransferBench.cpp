/*  Sends the factory mapping to a unit (mira-sim, or a real one) a number of
    times and reports how long sendMapping takes against the protocol's floor
    of 248 pauses of 2 ms, and how much CPU time the sending process spends.
    Run by bench/transfer.sh, and by bench/run (--each: every run as numbers).
    With --gaps it also reports the gaps between the starts of consecutive
    sends, as the sender sees them: none may be under the 2 ms the unit needs
    after a paced message (bench/alsa.sh, through the ALSA sequencer).
*/
#include "BenchClock.h"
#include "model/MiraProX.h"
#include "platform/MidiPorts.h"
#include "platform/PreciseWait.h"

#include <iostream>
#include <vector>

namespace
{
/** The port system in use, with the start of every send noted. */
class SendTimes final : public ordo::MidiPortSystem
{
public:
    explicit SendTimes (ordo::MidiPortSystem& wrapped)
        : system (wrapped)
    {
    }

    juce::StringArray getOutputNames() override { return system.getOutputNames(); }
    juce::StringArray getInputNames() override { return system.getInputNames(); }

    std::unique_ptr<ordo::MidiOutputPort> openOutput (int index) override
    {
        auto port = system.openOutput (index);
        return port == nullptr ? nullptr : std::make_unique<Output> (std::move (port), starts);
    }

    std::unique_ptr<ordo::MidiInputPort> openInput (int index, ordo::MidiInputPortCallback& callback) override
    {
        return system.openInput (index, callback);
    }

    /** The gaps between consecutive sends of one transfer, in milliseconds,
        and forgets them.
    */
    std::vector<double> takeGaps()
    {
        std::vector<double> gaps;
        for (size_t i = 1; i < starts.size(); ++i)
            gaps.push_back ((starts[i] - starts[i - 1]) * 1000.0);
        starts.clear();
        return gaps;
    }

private:
    struct Output final : ordo::MidiOutputPort
    {
        Output (std::unique_ptr<ordo::MidiOutputPort> port, std::vector<double>& sendStarts)
            : wrapped (std::move (port))
            , starts (sendStarts)
        {
        }

        juce::String getName() const override { return wrapped->getName(); }

        bool sendMessageNow (const juce::MidiMessage& message) override
        {
            starts.push_back (ordo::PreciseWait::now());
            return wrapped->sendMessageNow (message);
        }

        bool sendBlockOfMessagesNow (const juce::MidiBuffer& buffer) override
        {
            starts.push_back (ordo::PreciseWait::now());
            return wrapped->sendBlockOfMessagesNow (buffer);
        }

        bool isConnected() const override { return wrapped->isConnected(); }

        std::unique_ptr<ordo::MidiOutputPort> wrapped;
        std::vector<double>& starts;
    };

    ordo::MidiPortSystem& system;
    std::vector<double> starts;
};

double percentile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    return values[juce::jlimit ((size_t) 0, values.size() - 1, (size_t) (fraction * (double) (values.size() - 1)))];
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ArgumentList args (argc, argv);
    const auto port = args.containsOption ("--port") ? args.getValueForOption ("--port") : juce::String ("Mira Pro");
    const auto count = args.containsOption ("--count") ? args.getValueForOption ("--count").getIntValue() : 20;

    if (count < 1)
    {
        std::cerr << "transfer-bench: --count must be at least 1" << std::endl;
        return 2;
    }

    MiraProX::Impl model;
    model.setDeviceName (port);
    model.setDeviceId (79);

    SendTimes sendTimes (ordo::midiPorts());
    const ordo::ScopedMidiPortSystem timed (sendTimes);
    std::vector<double> wallMs, cpuMs, pacedGaps;

    for (int i = 0; i < count; ++i)
    {
        const auto wallStart = ordo::PreciseWait::now();
        const auto cpuStart = ordo::bench::cpuSeconds();
        const auto result = model.sendMapping();
        cpuMs.push_back ((ordo::bench::cpuSeconds() - cpuStart) * 1000.0);
        wallMs.push_back ((ordo::PreciseWait::now() - wallStart) * 1000.0);

        if (result.failed())
        {
            std::cerr << "transfer-bench: " << result.getErrorMessage() << std::endl;
            return 1;
        }

        // The gap after the mode message and the one after the closing
        // message's predecessor are not paced; every other one follows a
        // paced message.
        auto gaps = sendTimes.takeGaps();
        if (gaps.size() > 33)
            gaps.erase (gaps.begin() + 32);
        pacedGaps.insert (pacedGaps.end(), gaps.begin(), gaps.end());
    }

    constexpr double floorMs = 248 * 2.0;
    if (args.containsOption ("--each"))
    {
        ordo::bench::printEachRun (floorMs, wallMs, cpuMs);
        return 0;
    }

    const auto wall = ordo::bench::median (wallMs);
    const auto cpu = ordo::bench::median (cpuMs);

    std::cout << "transfers:                        " << count << "\n"
              << "median wall time of sendMapping:  " << juce::String (wall, 2) << " ms\n"
              << "ratio to the 496 ms floor:        " << juce::String (wall / floorMs, 4) << "\n"
              << "median CPU time per transfer:     " << juce::String (cpu, 2) << " ms ("
              << juce::String (100.0 * cpu / wall, 1) << " % of the wall time)\n"
              << "slowest transfer:                 "
              << juce::String (*std::max_element (wallMs.begin(), wallMs.end()), 2) << " ms" << std::endl;

    if (args.containsOption ("--gaps") && ! pacedGaps.empty())
    {
        const auto shortest = *std::min_element (pacedGaps.begin(), pacedGaps.end());
        std::cout << "gaps after paced messages:        " << pacedGaps.size() << ", min " << juce::String (shortest, 3)
                  << " ms, median " << juce::String (ordo::bench::median (pacedGaps), 3) << " ms, p95 "
                  << juce::String (percentile (pacedGaps, 0.95), 3) << " ms" << std::endl;

        if (shortest < 2.0)
        {
            std::cerr << "transfer-bench: a paced message was followed by a gap under 2 ms" << std::endl;
            return 1;
        }
    }

    return 0;
}

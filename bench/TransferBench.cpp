/*  Sends the factory mapping to a unit (mira-sim, or a real one) a number of
    times and reports how long sendMapping takes against the protocol's floor
    of 248 pauses of 2 ms, and how much CPU time the sending process spends.
    Run by bench/transfer.sh, and by bench/run (--each: every run as numbers).
*/
#include "BenchClock.h"
#include "model/MiraProX.h"
#include "platform/PreciseWait.h"

#include <iostream>
#include <vector>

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

    std::vector<double> wallMs, cpuMs;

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
    return 0;
}

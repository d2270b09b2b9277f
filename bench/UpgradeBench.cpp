/*  Upgrades a device (mira-sim, answering at once) with a 16 KiB image a
    number of times and reports how long runUpgrade takes against the pacing
    floor of that image, and how much CPU time the run spends. Run by
    bench/upgrade.sh, and by bench/run (--each: every run as numbers).
*/
#include "BenchClock.h"
#include "platform/PreciseWait.h"
#include "upgrader/MidiInputHandler.h"

#include <iostream>
#include <vector>

namespace
{

bool waitForPort (const std::function<bool (const juce::String&)>& accepts, juce::String& found)
{
    for (int tries = 0; tries < 400; ++tries)
    {
        for (const auto& name : ordo::midiPorts().getOutputNames())
        {
            if (accepts (name))
            {
                found = name;
                return true;
            }
        }

        juce::Thread::sleep (25);
    }

    return false;
}

struct QuietOwner : varo::UpgradeHandlerOwner
{
    void setStatusText (const juce::String&) override {}
    void setUpgradeProgress (int, int) override {}
    varo::ProductId getCurrentProduct() const override { return varo::ProductId (79); }
};
} // namespace

int main (int argc, char* argv[])
{
    const juce::ArgumentList args (argc, argv);
    const auto count = args.containsOption ("--count") ? args.getValueForOption ("--count").getIntValue() : 3;
    constexpr size_t imageSize = 16384;

    juce::MemoryBlock image (imageSize);
    for (size_t i = 0; i < imageSize; ++i)
        static_cast<juce::uint8*> (image.getData())[i] = (juce::uint8) (i * 13);

    const auto file = juce::File::createTempFile (".bin");
    file.replaceWithData (image.getData(), image.getSize());

    // The pauses the loader protocol asks for: 17 x 1 ms before the connect
    // bytes, 17 x 1 ms after the erase bytes and 100 ms, 1 ms before every
    // second packet byte, 17 x 2 ms before the reset bytes.
    const auto packetBytes = (double) varo::packetCountFor (imageSize) * varo::packetBlockSize;
    const auto floorMs = 17.0 + 117.0 + packetBytes / 2.0 + 34.0;

    std::vector<double> wallMs, cpuMs;

    for (int i = 0; i < count; ++i)
    {
        juce::String runningPort, upgradePort;

        if (! waitForPort ([] (const juce::String& name) { return varo::productIdFromPortName (name).getId() == 79; },
                           runningPort) ||
            ! varo::sendUpgradeModeRequest (runningPort, 79) || ! waitForPort (varo::isUpgradeModePort, upgradePort))
        {
            std::cerr << "upgrade-bench: no device in upgrade mode (is mira-sim running?)" << std::endl;
            return 1;
        }

        QuietOwner owner;
        varo::MidiInputHandler handler (owner);
        handler.loadFirmware (file);
        handler.openPorts (upgradePort);

        const auto wallStart = ordo::PreciseWait::now();
        const auto cpuStart = ordo::bench::cpuSeconds();
        const auto result = handler.runUpgrade();
        cpuMs.push_back ((ordo::bench::cpuSeconds() - cpuStart) * 1000.0);
        wallMs.push_back ((ordo::PreciseWait::now() - wallStart) * 1000.0);
        handler.closePorts();

        if (result.failed())
        {
            std::cerr << "upgrade-bench: " << result.getErrorMessage() << std::endl;
            return 1;
        }
    }

    file.deleteFile();

    if (args.containsOption ("--each"))
    {
        ordo::bench::printEachRun (floorMs, wallMs, cpuMs);
        return 0;
    }

    const auto wall = ordo::bench::median (wallMs);
    const auto cpu = ordo::bench::median (cpuMs);

    std::cout << "runs:                              " << count << " (16 KiB image, "
              << varo::packetCountFor (imageSize) << " packets)\n"
              << "median wall time of runUpgrade:    " << juce::String (wall, 1) << " ms\n"
              << "pacing floor of the image:         " << juce::String (floorMs, 1) << " ms\n"
              << "ratio to the floor:                " << juce::String (wall / floorMs, 4) << "\n"
              << "median CPU time of a run:          " << juce::String (cpu, 1) << " ms ("
              << juce::String (100.0 * cpu / wall, 1) << " % of the wall time)" << std::endl;
    return 0;
}

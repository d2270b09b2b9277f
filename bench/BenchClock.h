#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iostream>
#include <sys/resource.h>
#include <vector>

/*  What the benchmarks measure besides wall time: the CPU time the process
    has spent, and the median of a series; and how they give every run to
    bench/run.
*/
namespace ordo::bench
{
inline double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

inline double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

/** For bench/run (--each): the floor, then one line per run with its wall
    and CPU times, in milliseconds.
*/
inline void printEachRun (double floorMs, const std::vector<double>& wallMs, const std::vector<double>& cpuMs)
{
    std::cout << "floor " << juce::String (floorMs, 3) << "\n";
    for (size_t i = 0; i < wallMs.size(); ++i)
        std::cout << "run " << juce::String (wallMs[i], 3) << " " << juce::String (cpuMs[i], 3) << "\n";
    std::cout << std::flush;
}
} // namespace ordo::bench

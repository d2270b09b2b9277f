#pragma once

#include <algorithm>
#include <sys/resource.h>
#include <vector>

/*  What the benchmarks measure besides wall time: the CPU time the process
    has spent, and the median of a series.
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
} // namespace ordo::bench

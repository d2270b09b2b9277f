#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

/*  What every fuzz target has: libFuzzer's entry point, called once per input
    on libFuzzer's thread, and the checks after each input. A broken rule
    prints the rule and where it is written, then stops the process with a
    trap, which libFuzzer reports as a crash, keeping the input that caused it.
*/
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

#define ORDO_FUZZ_REQUIRE(condition)                                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! (condition))                                                                                             \
        {                                                                                                              \
            std::fprintf (stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);                              \
            std::fflush (stderr);                                                                                      \
            __builtin_trap();                                                                                          \
        }                                                                                                              \
    } while (false)

#pragma once

#include <atomic>

namespace ordo::cli
{
/** Stopping an upgrade, or a monitor. Once the device has been asked to
    restart in its loader, Ctrl-C or a SIGTERM must not leave it there: the
    signal only sets a flag, the run lets the block in flight go out whole,
    sends the reset and waits for its answer, and the tool says whether the
    device left its loader. A monitor ends at its next wait.

    Catches SIGINT and SIGTERM for as long as it lives; made and deleted on
    the main thread. On Windows it takes the console's events instead
    (SetConsoleCtrlHandler): Ctrl-C stands for SIGINT, Ctrl-Break, a closed
    console, a logoff and a shutdown for SIGTERM; they arrive on a thread
    Windows makes for each. The flag is a static atomic, since a signal
    handler can reach nothing else; once set it stays set for the rest of the
    process, which ends with the command.
*/
class ScopedStopSignals final
{
public:
    ScopedStopSignals();
    ~ScopedStopSignals();

    /** Set by SIGINT or SIGTERM (on Windows, a console event); read by any
        thread.
    */
    static const std::atomic<bool>& stopRequested();

    /** The number of the signal that set the flag (on Windows, the signal
        its console event stands for).
    */
    static int signalNumber();

    ScopedStopSignals (const ScopedStopSignals&) = delete;
    ScopedStopSignals& operator= (const ScopedStopSignals&) = delete;

private:
#if ! defined(_WIN32)
    void (*previousInterrupt) (int) = nullptr;
    void (*previousTerminate) (int) = nullptr;
#endif
};
} // namespace ordo::cli

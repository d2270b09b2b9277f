#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace ordo
{
/*  Turns the signals that end a desktop session into an ordinary quit: a
    shutdown or logout sends SIGTERM, a closed terminal SIGHUP. By default
    either would end the editor on the spot, without the end of a run that
    saves the user's settings. (SIGINT, Ctrl+C in the terminal, the framework
    already turns into a quit.)

    The signal handler only writes one byte into a pipe; the framework's
    event loop watches the pipe and calls the quit function on the message
    thread, where quitting is safe. One object per process, made and
    destroyed on the message thread; the signals' defaults come back when
    it is destroyed.
*/
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> quit);
    ~QuitSignals();

    /** False when the signals could not be caught (then they keep their defaults). */
    bool isActive() const noexcept { return active; }

private:
    void signalArrived();

    const std::function<void()> quit;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
} // namespace ordo

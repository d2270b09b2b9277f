#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/*  One running editor per user: the first instance listens on a private
    socket in the user's runtime folder; a second start hands its command line
    over through that socket and ends, and the first is told (to bring its
    window forward).

    The framework's own check cannot do this on Linux: its lock file lies in a
    folder shared by all users (so a second user is refused, silently), and it
    has no way to tell the running instance. Per user here, where no other
    user can reach the socket.

    Construct and query on the message thread; `onAnotherStart` is called on a
    thread of its own.
*/
namespace ordo
{
class SingleInstance
{
public:
    using Callback = std::function<void (const juce::String& commandLine)>;

    /** `name` keys the instance (the application's name). */
    SingleInstance (const juce::String& name, Callback onAnotherStart);
    ~SingleInstance();

    /** True when another instance of this user runs: it has been handed the
        command line, and this one should end. False when this is the first
        instance, which from now on listens for later starts.
    */
    bool handOver (const juce::String& commandLine);

    /** Where the socket is (tests). */
    juce::File getSocketFile() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace ordo

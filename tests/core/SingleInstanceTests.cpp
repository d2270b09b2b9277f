#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace
{
struct Received
{
    void add (const juce::String& commandLine)
    {
        const std::scoped_lock lock (mutex);
        lines.add (commandLine);
        arrived.notify_all();
    }

    bool waitFor (int count)
    {
        std::unique_lock lock (mutex);
        return arrived.wait_for (lock, std::chrono::seconds (10), [&] { return lines.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable arrived;
    juce::StringArray lines;
};
} // namespace

TEST (SingleInstance, ALaterStartHandsItsCommandLineToTheFirst)
{
    Received received;
    const auto toFirst = [&received] (const juce::String& line) { received.add (line); };

    {
        ordo::SingleInstance first ("MiraPro/MiraEx Ordo", toFirst);
        ASSERT_FALSE (first.handOver ("--one"));
        EXPECT_TRUE (first.getSocketFile().exists());

        ordo::SingleInstance second ("MiraPro/MiraEx Ordo", [] (const juce::String&) { FAIL(); });
        EXPECT_TRUE (second.handOver ("--two words"));

        ordo::SingleInstance third ("MiraPro/MiraEx Ordo", [] (const juce::String&) { FAIL(); });
        EXPECT_TRUE (third.handOver (""));

        ASSERT_TRUE (received.waitFor (2));
        EXPECT_EQ (received.lines, (juce::StringArray { "--two words", "" }));

        // Another application is not this one.
        ordo::SingleInstance other ("Other App", [] (const juce::String&) {});
        EXPECT_FALSE (other.handOver (""));
    }

    // When the first has ended, the next start is the first again, even when
    // a dead instance left its socket behind.
    ordo::SingleInstance next ("MiraPro/MiraEx Ordo", toFirst);
    EXPECT_FALSE (next.handOver (""));
}

#include "SimulatedUnit.h"

#include "UnitPort.h"

#include "platform/VirtualMidiPorts.h"

#if ORDO_HAS_VIRTUAL_MIDI_PORTS

#include "HandCommand.h"
#include "LoaderReceiver.h"
#include "MappingStreamDecoder.h"
#include "StandardInputLines.h"

#include "io/HexText.h"
#include "io/PrintableText.h"
#include "model/MappingDocument.h"
#include "model/MappingFile.h"
#include "upgrader/LoaderProtocol.h"
#include "upgrader/ProductId.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

/*  Threads:

    - The main thread publishes and removes the ports and runs the task queue:
      whatever happens later than the message that causes it (an answer, a
      restart, the silence check) is a task, run there. Only the main thread
      touches the ports. A port cannot be deleted from its own thread, since
      the deletion waits for that thread to end.
    - Each port's own thread delivers the messages to
      SimulatedUnit::messageReceived(), which decodes them under the unit's
      lock, prints what it found and posts the tasks that follow.
    - The signal thread waits for SIGINT or SIGTERM and stops the task queue.
    - The input thread reads the hand's commands from standard input and
      posts each line as a task: only the main thread sends on a port.

    Standard output is written under the unit's lock only, and the main thread
    never holds that lock while it deletes a port.
*/
namespace
{
using Clock = std::chrono::steady_clock;

constexpr int exitFailure = 1;
constexpr const char* upgradePortName = "Varo firmware upgrade";
constexpr auto silenceCheckInterval = std::chrono::milliseconds (100);

juce::String hexOf (const juce::MidiMessage& message)
{
    return ordo::hexBytes (message.getRawData(), (size_t) message.getRawDataSize());
}

bool isUpgradeModeRequest (const juce::MidiMessage& message, int product)
{
    for (const auto length : { 9, 8 })
    {
        const auto request = varo::makeUpgradeModeRequest (product, length);

        if (message.getRawDataSize() == request.getRawDataSize() &&
            std::memcmp (message.getRawData(), request.getRawData(), (size_t) request.getRawDataSize()) == 0)
            return true;
    }

    return false;
}

/** Work for the main thread, each task at its time. post() and stop() are
    called on any thread, run() on the main thread.
*/
class TaskQueue
{
public:
    using Task = std::function<void()>;

    void post (Clock::duration delay, Task task)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            tasks.emplace (Clock::now() + delay, std::move (task));
        }

        wakeUp.notify_one();
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }

        wakeUp.notify_one();
    }

    /** Runs the tasks as they fall due, those due at the same time in the
        order they were posted, until stop(). Tasks left over are dropped.
    */
    void run()
    {
        std::unique_lock<std::mutex> guard (lock);

        while (! stopping)
        {
            if (tasks.empty())
            {
                wakeUp.wait (guard);
                continue;
            }

            const auto due = tasks.begin()->first;

            if (due > Clock::now())
            {
                wakeUp.wait_until (guard, due);
                continue;
            }

            auto task = std::move (tasks.begin()->second);
            tasks.erase (tasks.begin());

            guard.unlock();
            task();
            guard.lock();
        }
    }

private:
    std::mutex lock;
    std::condition_variable wakeUp;
    std::multimap<Clock::time_point, Task> tasks;
    bool stopping = false;
};

/** The unit behind the ports. start(), shutDown() and the tasks it posts run on
    the main thread; messageReceived() runs on the thread of the port that got
    the message.
*/
class SimulatedUnit final : public UnitPort::Listener
{
public:
    SimulatedUnit (const UnitSettings& unitSettings, UnitPortTransport& portTransport, TaskQueue& taskQueue)
        : settings (unitSettings)
        , transport (portTransport)
        , queue (taskQueue)
        , decoder ([this] (const MappingStreamDecoder::Report& report) { printReport (report); })
        , heldMapping (createMapping (settings.startMode))
    {
    }

    /** Publishes the running port and starts the silence checks; false when
        the port could not be published.
    */
    bool start()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            runningPort = publish (settings.portName);
        }

        if (runningPort == nullptr)
            return false;

        queue.post (silenceCheckInterval, [this] { checkSilence(); });
        return true;
    }

    /** Removes whichever port is published and ends a running transfer. */
    void shutDown()
    {
        {
            // A frozen port thread must come back before its port can go.
            const std::lock_guard<std::mutex> guard (freezeLock);
            thawed = true;
        }
        thaw.notify_all();

        runningPort.reset();
        upgradePort.reset();

        const std::lock_guard<std::mutex> guard (lock);
        decoder.finish ("nothing more: mira-sim was stopped");
    }

    int getExitStatus() const noexcept { return exitStatus; }

    void messageReceived (const juce::MidiMessage& message) override
    {
        {
            const std::lock_guard<std::mutex> guard (lock);

            switch (mode)
            {
                case Mode::running: handleRunningMessage (message); break;
                case Mode::upgrade: handleLoaderMessage (message); break;

                // Between the modes, unplugged or frozen: nothing is taken.
                case Mode::restarting:
                case Mode::leaving:
                case Mode::unplugged:
                case Mode::frozen: break;
            }

            if (mode != Mode::frozen)
                return;
        }

        // Frozen: the port's thread reads nothing more until mira-sim stops.
        std::unique_lock<std::mutex> guard (freezeLock);
        thaw.wait (guard, [this] { return thawed; });
    }

    void connectionsChanged (int numConnections) override
    {
        // Whoever drives the hand learns when a program that opened the port
        // can hear what the controls send.
        const std::lock_guard<std::mutex> guard (lock);

        if (mode != Mode::running && mode != Mode::upgrade)
            return;

        const auto portName = mode == Mode::running ? settings.portName : juce::String (upgradePortName);
        printLine ("mira-sim: port \"" + portName + "\": " + juce::String (numConnections) +
                   (numConnections == 1 ? " connection" : " connections"));
    }

    /** A line of the hand's commands (see HandCommand.h). Main thread: it sends
        on the running port. What the line asks for goes out on the port, each
        message with a "sent:" line; a line that asks for nothing the unit can
        do gets one line on standard error.
    */
    void useControl (const juce::String& line, bool whole)
    {
        std::vector<juce::MidiMessage> messages;
        HandCommand command;
        juce::String error;

        if (! whole)
            error = "a line of more than " + juce::String ((int) StandardInputLines::longestLine) + " bytes";
        else if (line.trim().isEmpty())
            return;
        else if (parseHandCommand (line, command, error) && command.action == HandCommand::Action::flood)
        {
            const auto running = floodLeft > 0;
            floodLeft += command.value;

            if (! running)
            {
                floodSent = 0;
                floodControl = 1;
                floodSome();
            }

            return;
        }
        else if (error.isEmpty())
        {
            const std::lock_guard<std::mutex> guard (lock);

            if (mode != Mode::running || runningPort == nullptr)
                error = "the unit is in firmware upgrade mode: its controls send nothing until it is back";
            else
                messages = messagesOfHandCommand (command, heldMapping, error);
        }

        if (messages.empty())
        {
            std::cerr << "mira-sim: " << ordo::printableText (line.trim(), 60) << ": " << error << std::endl;
            return;
        }

        for (const auto& message : messages)
        {
            runningPort->send (message);
            printLocked ("sent: control " + juce::String (command.id) + ": " + hexOf (message));
        }
    }

private:
    /** Main thread: the next part of a flood, as a task of its own, so that
        the unit goes on hearing its port and stops when told to. Ends with
        one line, "sent: flood of N messages".
    */
    void floodSome()
    {
        constexpr int messagesPerTask = 1000;
        juce::String error;

        {
            const std::lock_guard<std::mutex> guard (lock);

            if (mode != Mode::running || runningPort == nullptr)
                error = "the unit is in firmware upgrade mode: its controls send nothing until it is back";

            for (int sent = 0; sent < messagesPerTask && floodLeft > 0 && error.isEmpty();)
            {
                HandCommand press;
                press.id = floodControl;
                floodControl = floodControl % numControls + 1;

                for (const auto& message : messagesOfHandCommand (press, heldMapping, error))
                {
                    if (floodLeft == 0)
                        break;

                    runningPort->send (message);
                    --floodLeft;
                    ++floodSent;
                    ++sent;
                }
            }

            if (error.isNotEmpty())
                floodLeft = 0;

            if (floodLeft == 0)
                printLine ("sent: flood of " + juce::String (floodSent) + " messages");
        }

        if (error.isNotEmpty())
            std::cerr << "mira-sim: flood: " << error << std::endl;

        if (floodLeft > 0)
            queue.post ({}, [this] { floodSome(); });
    }

    enum class Mode
    {
        running,
        restarting, // the request came; the upgrade port is not there yet
        upgrade,
        leaving, // the reset block came; the running port is not back yet
        unplugged,
        frozen // stopped reading its port
    };

    //==============================================================================
    // The port's thread, under the lock.

    void handleRunningMessage (const juce::MidiMessage& message)
    {
        if (! isUpgradeModeRequest (message, settings.product))
        {
            decoder.handleMessage (message);
            return;
        }

        mode = Mode::restarting;
        decoder.finish (hexOf (message) + ", the upgrade-mode request");
        queue.post ({}, [this] { enterUpgradeMode(); });
    }

    void handleLoaderMessage (const juce::MidiMessage& message)
    {
        const auto outcome = receiver.handleMessage (message);

        if (outcome.error.isNotEmpty())
            printLine ("error: " + outcome.error);

        if (! outcome.block.has_value())
            return;

        const auto& block = *outcome.block;
        printLine ("loader: " + LoaderReceiver::describe (block));

        if (block.kind == LoaderReceiver::BlockKind::packet && block.counter == settings.vanishAfterPacket)
        {
            mode = Mode::unplugged;
            queue.post ({}, [this, counter = block.counter] { unplug (counter); });
            return;
        }

        std::optional<juce::MidiMessage> answer;

        if (! isSilentFor (block))
            answer = LoaderReceiver::makeAnswer (block);

        const auto answerDelay = std::chrono::milliseconds (settings.answerDelayMs);

        if (block.kind == LoaderReceiver::BlockKind::reset)
        {
            mode = Mode::leaving;
            queue.post (answerDelay, [this, answer, image = receiver.getImage()] { leaveUpgradeMode (answer, image); });
        }
        else if (answer.has_value())
        {
            queue.post (answerDelay, [this, message = *answer] { sendAnswer (message); });
        }

        // The packet is answered, so the other side goes on sending into a
        // port that nobody reads any more.
        if (block.kind == LoaderReceiver::BlockKind::packet && block.counter == settings.stopReadingAfterPacket)
        {
            mode = Mode::frozen;
            printLine ("mira-sim: stopped reading after packet " + juce::String (block.counter));
        }
    }

    bool isSilentFor (const LoaderReceiver::Block& block) const
    {
        switch (block.kind)
        {
            case LoaderReceiver::BlockKind::connect: return settings.silentConnect;
            case LoaderReceiver::BlockKind::erase: return settings.silentErase;
            case LoaderReceiver::BlockKind::packet: return settings.silentPackets.count (block.counter) > 0;
            case LoaderReceiver::BlockKind::reset: return settings.silentReset;
        }

        return false;
    }

    //==============================================================================
    // The main thread's tasks.

    void enterUpgradeMode()
    {
        runningPort.reset();
        printLocked ("mira-sim: upgrade mode requested");
        queue.post (std::chrono::milliseconds (settings.upgradeDelayMs), [this] { publishUpgradePort(); });
    }

    void publishUpgradePort()
    {
        const std::lock_guard<std::mutex> guard (lock);
        mode = Mode::upgrade;
        receiver = LoaderReceiver();
        upgradePort = publish (upgradePortName);

        if (upgradePort == nullptr)
            giveUp();
    }

    void sendAnswer (const juce::MidiMessage& answer)
    {
        if (upgradePort != nullptr)
            upgradePort->send (answer);
    }

    void leaveUpgradeMode (const std::optional<juce::MidiMessage>& answer, const std::vector<juce::uint8>& image)
    {
        if (answer.has_value())
            sendAnswer (*answer);

        if (settings.firmwareDumpFile != juce::File() &&
            ! settings.firmwareDumpFile.replaceWithData (image.data(), image.size()))
            std::cerr << "mira-sim: could not write the firmware to " << settings.firmwareDumpFile.getFullPathName()
                      << std::endl;

        printLocked ("mira-sim: firmware received, " + juce::String ((int) image.size()) + " bytes");
        upgradePort.reset();

        const std::lock_guard<std::mutex> guard (lock);
        mode = Mode::running;
        runningPort = publish (settings.portName);

        if (runningPort == nullptr)
            giveUp();
    }

    /** A port could not be published: the unit ends with a failure. */
    void giveUp()
    {
        exitStatus = exitFailure;

        // The signal thread is the one way out of the task queue.
        ::kill (::getpid(), SIGTERM);
    }

    void unplug (int counter)
    {
        upgradePort.reset();
        printLocked ("mira-sim: unplugged after packet " + juce::String (counter));
    }

    void checkSilence()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
            decoder.checkSilence (now);

            if (mode == Mode::upgrade)
            {
                const auto outcome = receiver.checkSilence (now);

                if (outcome.error.isNotEmpty())
                    printLine ("error: " + outcome.error);
            }
        }

        queue.post (silenceCheckInterval, [this] { checkSilence(); });
    }

    /** Main thread, under the lock (a new port's first messages wait until the
        ready line is out). Null, with the reason on standard error, when the
        port could not be published.
    */
    std::unique_ptr<UnitPort> publish (const juce::String& portName)
    {
        juce::String error;
        auto port = transport.publish (portName, *this, error);

        if (port == nullptr)
        {
            std::cerr << "mira-sim: could not publish the port \"" << portName << "\": " << error << std::endl;
            return nullptr;
        }

        std::cout << "mira-sim: port \"" << portName << "\" ready at " << port->describeLocation() << std::endl;
        return port;
    }

    //==============================================================================
    /** Under the lock. */
    static void printLine (const juce::String& line) { std::cout << line << std::endl; }

    void printLocked (const juce::String& line)
    {
        const std::lock_guard<std::mutex> guard (lock);
        printLine (line);
    }

    /** Called by the decoder, so under the lock. */
    void printReport (const MappingStreamDecoder::Report& report)
    {
        // The dump goes first, so that whoever waits for the transfer's line
        // finds the file written.
        if (report.complete)
            heldMapping = report.mapping;

        if (report.complete && settings.mappingDumpFile != juce::File())
        {
            const auto written = writeMappingFile (report.mapping, settings.mappingDumpFile);

            if (written.failed())
                std::cerr << "mira-sim: " << written.getErrorMessage() << ": "
                          << settings.mappingDumpFile.getFullPathName() << std::endl;
        }

        for (const auto& line : MappingStreamDecoder::describe (report))
            std::cout << line << '\n';

        std::cout.flush();
    }

    const UnitSettings settings;
    UnitPortTransport& transport;
    TaskQueue& queue;
    int exitStatus = 0; // main thread

    // A flood under way; main thread.
    juce::int64 floodLeft = 0;
    juce::int64 floodSent = 0;
    int floodControl = 1;

    std::mutex freezeLock;
    std::condition_variable thaw;
    bool thawed = false; // under freezeLock

    std::mutex lock; // guards what follows, and standard output
    Mode mode = Mode::running;
    MappingStreamDecoder decoder;
    LoaderReceiver receiver;

    /** What the controls send: the start mode's factory mapping until a
        transfer arrives whole, then the mapping it carried.
    */
    juce::ValueTree heldMapping;

    // Main thread only; last, so that they go first.
    std::unique_ptr<UnitPort> runningPort;
    std::unique_ptr<UnitPort> upgradePort;
};
} // namespace

int runSimulatedUnit (const UnitSettings& settings, UnitPortTransport& transport)
{
    // Every thread started from here on inherits the blocked signals, so only
    // the signal thread takes them. A program that drops its connection must
    // not kill the unit with SIGPIPE.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);
    signal (SIGPIPE, SIG_IGN);

    // In the background of an interactive shell, reading the terminal must
    // fail rather than stop the unit (StandardInputLines waits for the
    // foreground anyway).
    signal (SIGTTIN, SIG_IGN);

    const auto product = varo::productIdFromPortName (settings.portName).getId();

    if (product != settings.product)
        std::cerr << "mira-sim: note: Ordo takes a port named \"" << settings.portName << "\" for product " << product
                  << " (" << varo::productName (product) << "), not " << settings.product << std::endl;

    TaskQueue queue;
    SimulatedUnit unit (settings, transport, queue);

    if (! unit.start())
        return exitFailure;

    std::thread signalThread (
        [&stopSignals, &queue]
        {
            int signalNumber = 0;
            sigwait (&stopSignals, &signalNumber);
            queue.stop();
        });

    {
        const StandardInputLines hand ([&queue, &unit] (const juce::String& line, bool whole)
                                       { queue.post ({}, [&unit, line, whole] { unit.useControl (line, whole); }); });
        queue.run();
    }

    signalThread.join();

    unit.shutDown();
    return unit.getExitStatus();
}

#endif

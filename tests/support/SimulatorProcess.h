#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/*  Runs a tool of ours (mira-sim) as a process of its own for a test, with
    its standard output and error in files, and stops it with SIGTERM, as a
    user's Ctrl-C would, when the test is done.
*/
namespace ordo::testing
{
/** Where a tool's process runs and writes, beyond the files of its output. */
struct ToolSetting
{
    /** Its working folder; the test's own when none is given. */
    juce::File workingFolder;

    /** Takes its standard output in place of the file (a device that is full,
        a pipe nobody reads any more), when not negative.
    */
    int outputDescriptor = -1;

    /** Its standard input (the read end of a pipe the test writes commands
        into), when not negative; otherwise it inherits the test's own.
    */
    int inputDescriptor = -1;
};

/** Virtual ports of the test's own, in a folder of its own, for as long as it
    lives: XDG_RUNTIME_DIR points there, so the tools it starts publish and
    find their ports there. The folder is made (private, as a runtime folder
    is) but left in place.
*/
class ScopedPortFolder
{
public:
    explicit ScopedPortFolder (const juce::File& runtime)
        : previous (juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {}))
    {
        ready = runtime.createDirectory().wasOk() && ::chmod (runtime.getFullPathName().toRawUTF8(), 0700) == 0;
        setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedPortFolder() { setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1); }

    bool isReady() const { return ready; }

    ScopedPortFolder (const ScopedPortFolder&) = delete;
    ScopedPortFolder& operator= (const ScopedPortFolder&) = delete;

private:
    juce::String previous;
    bool ready = false;
};

/** A pipe into a tool's standard input: give readEnd() as the setting's
    inputDescriptor, then write lines. Both ends close with it; close() alone
    gives the tool the end of its input.
*/
class InputPipe
{
public:
    InputPipe()
    {
        // Close-on-exec, so that no tool keeps the writing end open, and its
        // input can end; the tool's own copy of the reading end is made anew.
        if (::pipe2 (ends, O_CLOEXEC) != 0)
            ends[0] = ends[1] = -1;

        // A tool that has died must fail the write, not end the test run.
        std::signal (SIGPIPE, SIG_IGN);
    }

    ~InputPipe()
    {
        close();

        if (ends[0] >= 0)
            ::close (ends[0]);
    }

    int readEnd() const { return ends[0]; }

    /** Writes all of the text; false when the tool's input is closed. */
    bool write (const juce::String& text)
    {
        const auto* data = text.toRawUTF8();
        auto size = text.getNumBytesAsUTF8();

        while (size > 0 && ends[1] >= 0)
        {
            const auto written = ::write (ends[1], data, size);

            if (written <= 0)
                return false;

            data += written;
            size -= (size_t) written;
        }

        return size == 0;
    }

    void close()
    {
        if (ends[1] >= 0)
            ::close (ends[1]);

        ends[1] = -1;
    }

    InputPipe (const InputPipe&) = delete;
    InputPipe& operator= (const InputPipe&) = delete;

private:
    int ends[2] = { -1, -1 };
};

class ToolProcess
{
public:
    /** Its output goes to NAME-stdout.txt and NAME-stderr.txt in the folder
        (stdout.txt and stderr.txt without a name). SIGPIPE is at its default
        in the process, as a shell leaves it.
    */
    ToolProcess (const juce::String& executable,
                 const juce::StringArray& arguments,
                 const juce::File& folder,
                 const juce::String& name = {},
                 const ToolSetting& setting = {})
        : outputFile (folder.getChildFile (name.isEmpty() ? "stdout.txt" : name + "-stdout.txt"))
        , errorFile (folder.getChildFile (name.isEmpty() ? "stderr.txt" : name + "-stderr.txt"))
    {
        juce::StringArray argv;
        argv.add (executable);
        argv.addArray (arguments);

        std::vector<char*> pointers;
        for (auto& argument : argv)
            pointers.push_back (const_cast<char*> (argument.toRawUTF8()));
        pointers.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);

        if (setting.inputDescriptor >= 0)
            posix_spawn_file_actions_adddup2 (&actions, setting.inputDescriptor, 0);

        if (setting.outputDescriptor >= 0)
            posix_spawn_file_actions_adddup2 (&actions, setting.outputDescriptor, 1);
        else
            posix_spawn_file_actions_addopen (&actions, 1, outputFile.getFullPathName().toRawUTF8(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0600);

        posix_spawn_file_actions_addopen (&actions, 2, errorFile.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0600);

        if (setting.workingFolder != juce::File())
            posix_spawn_file_actions_addchdir_np (&actions, setting.workingFolder.getFullPathName().toRawUTF8());

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults;
        sigemptyset (&defaults);
        sigaddset (&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

        if (posix_spawn (&pid, executable.toRawUTF8(), &actions, &attributes, pointers.data(), environ) != 0)
            pid = -1;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
    }

    ~ToolProcess() { stop(); }

    bool isRunning() const { return pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == 0; }

    /** Its process id while it runs (to read its /proc entry); -1 after. */
    pid_t getPid() const { return pid; }

    /** Sends SIGTERM and waits for the end; returns the exit status. */
    int stop()
    {
        if (pid <= 0)
            return exitStatus;

        ::kill (pid, SIGTERM);
        int status = 0;
        ::waitpid (pid, &status, 0);
        pid = -1;
        exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return exitStatus;
    }

    void sendSignal (int signalNumber) const
    {
        if (pid > 0)
            ::kill (pid, signalNumber);
    }

    /** Waits for the process to end by itself; its exit status (128 + the
        signal when a signal ended it), or -1 when it is still running after
        the timeout, in which case it is killed (a hung tool must not hang the
        test too).
    */
    int waitForExit (int timeoutMs)
    {
        if (pid <= 0)
            return exitStatus;

        int status = 0;
        const auto ended = waitFor ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, timeoutMs);

        if (! ended)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            pid = -1;
            return -1;
        }

        pid = -1;
        exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return exitStatus;
    }

    juce::String getOutput() const { return outputFile.loadFileAsString(); }
    juce::String getErrors() const { return errorFile.loadFileAsString(); }

    /** Waits until the condition holds, checking every few milliseconds; false
        when it still does not hold after the timeout (a guard against a hung
        tool, not a measure of speed).
    */
    template <typename Condition> static bool waitFor (Condition condition, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

private:
    juce::File outputFile, errorFile;
    pid_t pid = -1;
    int exitStatus = -1;
};
} // namespace ordo::testing

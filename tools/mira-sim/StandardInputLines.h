#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

/*  Standard input, read line by line on a thread of its own, so that the unit
    takes commands from a person or a script while it runs. The end of input
    ends the reading and nothing else: the unit goes on until it is stopped.

    The handler is called on the reading thread, once per line, without its
    line break (a carriage return before it is dropped too). A line longer
    than longestLine bytes is handed over cut, with whole set to false.

    Created and deleted on the main thread; the deletion waits for the
    reading thread to end (within about a tenth of a second).
*/
class StandardInputLines
{
public:
    using Handler = std::function<void (const juce::String& line, bool whole)>;

    static constexpr size_t longestLine = 1000;

    explicit StandardInputLines (Handler lineHandler);
    ~StandardInputLines();

    StandardInputLines (const StandardInputLines&) = delete;
    StandardInputLines& operator= (const StandardInputLines&) = delete;

private:
    void run();
    void take (const char* bytes, size_t size);
    void finishLine();

    Handler handler;
    std::string line; // reading thread only
    bool lineCut = false;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

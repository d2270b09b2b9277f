#include "MidiByteParser.h"

#include <algorithm>

namespace ordo::detail
{
namespace
{
/** The length of a whole message that starts with this status byte; 0 for a
    byte that starts no message.
*/
int messageSizeOf (juce::uint8 status) noexcept
{
    if (status < 0x80)
        return 0;

    if (status < 0xF0)
    {
        const auto kind = status & 0xF0;
        return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    }

    switch (status)
    {
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        case 0xF6: return 1;
        default: return 0;
    }
}
} // namespace

MidiByteParser::MidiByteParser (MessageHandler messageHandler, int largestSysEx)
    : handler (std::move (messageHandler))
    , sysExLimit ((size_t) std::max (largestSysEx, 2))
{
}

void MidiByteParser::reset()
{
    runningStatus = 0;
    pendingSize = 0;
    expectedSize = 0;
    inSysEx = false;
    sysExOverflow = false;
    sysEx.clear();
}

void MidiByteParser::emit (const juce::uint8* data, int size, double timeStamp)
{
    handler (juce::MidiMessage (data, size, timeStamp));
}

void MidiByteParser::handleStatus (juce::uint8 status, double timeStamp)
{
    // Any status byte but a real-time one ends what came before it.
    pendingSize = 0;
    expectedSize = 0;

    if (status == 0xF0)
    {
        inSysEx = true;
        sysExOverflow = false;
        sysEx.clear();
        sysEx.push_back (status);
        runningStatus = 0;
        return;
    }

    const auto wasInSysEx = inSysEx;
    inSysEx = false;

    if (status == 0xF7)
    {
        runningStatus = 0;

        if (wasInSysEx && ! sysExOverflow)
        {
            sysEx.push_back (status);
            emit (sysEx.data(), (int) sysEx.size(), timeStamp);
        }

        sysEx.clear();
        return;
    }

    sysEx.clear();

    const auto size = messageSizeOf (status);

    // System common messages cancel running status; channel messages set it.
    runningStatus = status < 0xF0 ? status : 0;

    if (size == 0)
        return;

    if (size == 1)
    {
        emit (&status, 1, timeStamp);
        return;
    }

    pending[0] = status;
    pendingSize = 1;
    expectedSize = size;
}

void MidiByteParser::push (const juce::uint8* data, size_t size, double timeStamp)
{
    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = data[i];

        if (byte >= 0xF8)
        {
            // Real-time messages may arrive anywhere and change nothing else.
            if (byte != 0xF9 && byte != 0xFD)
                emit (&byte, 1, timeStamp);
            continue;
        }

        if (byte >= 0x80)
        {
            handleStatus (byte, timeStamp);
            continue;
        }

        if (inSysEx)
        {
            // Room for this byte and the closing F7.
            if (sysEx.size() + 2 > sysExLimit)
                sysExOverflow = true;
            else
                sysEx.push_back (byte);
            continue;
        }

        if (pendingSize == 0)
        {
            if (runningStatus == 0)
                continue; // a data byte that belongs to nothing

            pending[0] = runningStatus;
            pendingSize = 1;
            expectedSize = messageSizeOf (runningStatus);
        }

        pending[pendingSize++] = byte;

        if (pendingSize == expectedSize)
        {
            emit (pending, expectedSize, timeStamp);
            pendingSize = 0;
        }
    }
}
} // namespace ordo::detail

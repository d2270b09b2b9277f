#include "platform/detail/MidiByteParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

/*  The parser that turns what arrives on a virtual port's connection into
    whole messages. A connection delivers bytes in pieces of any size, so
    every case of the table is parsed whole, byte by byte, and split in two at
    every position, and must give the same messages each time.
*/
namespace
{
using Bytes = std::vector<juce::uint8>;

/** A message as upper-case hex bytes separated by spaces: "90 3C 64". */
std::string hexOf (const juce::MidiMessage& message)
{
    return juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toUpperCase().toStdString();
}

/** Feeds a parser and keeps what it hands on. */
class Parsed
{
public:
    explicit Parsed (int largestSysEx = ordo::detail::MidiByteParser::maxSysExSize)
        : parser (
              [this] (const juce::MidiMessage& message)
              {
                  messages.push_back (hexOf (message));
                  timeStamps.push_back (message.getTimeStamp());
              },
              largestSysEx)
    {
    }

    Parsed (const Parsed&) = delete;
    Parsed& operator= (const Parsed&) = delete;

    void push (const Bytes& bytes, double timeStamp = 0.0) { parser.push (bytes.data(), bytes.size(), timeStamp); }

    void push (const Bytes& bytes, size_t begin, size_t end) { parser.push (bytes.data() + begin, end - begin, 0.0); }

    std::vector<std::string> messages;
    std::vector<double> timeStamps;
    ordo::detail::MidiByteParser parser;
};

struct ParserCase
{
    const char* name;
    Bytes input;
    std::vector<std::string> expected;
};

const std::vector<ParserCase> parserCases = {
    // Channel messages of each size.
    { "every channel message",
      {
          0x80, 0x3C, 0x00, // note off, channel 1
          0x91, 0x3C, 0x7F, // note on, channel 2
          0xA2, 0x3C, 0x10, // key pressure, channel 3
          0xB3, 0x07, 0x64, // controller 7, channel 4
          0xC4, 0x05,       // program change, channel 5
          0xD5, 0x40,       // channel pressure, channel 6
          0xEF, 0x00, 0x40, // pitch wheel centre, channel 16
      },
      { "80 3C 00", "91 3C 7F", "A2 3C 10", "B3 07 64", "C4 05", "D5 40", "EF 00 40" } },

    // Running status.
    { "running status, three-byte messages",
      {
          0x90, 0x3C, 0x64, // note on
          0x3E, 0x64,       // note on, running status
          0x40, 0x00,       // note on, running status
      },
      { "90 3C 64", "90 3E 64", "90 40 00" } },
    { "running status, two-byte messages",
      {
          0xC0, 0x01, // program change
          0x02,       // program change, running status
          0x03,       // program change, running status
      },
      { "C0 01", "C0 02", "C0 03" } },
    { "a new channel status replaces the running status",
      {
          0x90, 0x3C, 0x64, // note on
          0xB0, 0x07, 0x64, // controller
          0x08, 0x10,       // controller, running status
      },
      { "90 3C 64", "B0 07 64", "B0 08 10" } },

    // System Exclusive.
    { "SysEx", { 0xF0, 0x1D, 0x03, 0x00, 0x4F, 0x00, 0x01, 0x7F, 0xF7 }, { "F0 1D 03 00 4F 00 01 7F F7" } },
    { "SysEx between channel messages",
      { 0x90, 0x3C, 0x64, 0xF0, 0x01, 0x02, 0xF7, 0x80, 0x3C, 0x00 },
      { "90 3C 64", "F0 01 02 F7", "80 3C 00" } },
    { "SysEx cancels running status",
      {
          0x90, 0x3C, 0x64, // note on
          0xF0, 0x01, 0xF7, // SysEx
          0x3E, 0x64,       // no status: dropped
      },
      { "90 3C 64", "F0 01 F7" } },

    // Real-time bytes are messages of their own wherever they arrive.
    { "real-time bytes inside a channel message",
      {
          0x90, // note on
          0xF8, // clock
          0x3C, //
          0xFE, // active sensing
          0x64, //
      },
      { "F8", "FE", "90 3C 64" } },
    { "real-time bytes inside a SysEx",
      {
          0xF0, 0x1D, //
          0xF8,       // clock
          0x03,       //
          0xFA,       // start
          0x7F,       //
          0xFC,       // stop
          0xF7,       //
      },
      { "F8", "FA", "FC", "F0 1D 03 7F F7" } },
    { "real-time bytes keep the running status",
      {
          0x90, 0x3C, 0x64, // note on
          0xFB,             // continue
          0x3E,             //
          0xFF,             // reset
          0x64,             // note on, running status
      },
      { "90 3C 64", "FB", "FF", "90 3E 64" } },

    // Bytes that belong to no message.
    { "data bytes with no status", { 0x3C, 0x64, 0x90, 0x3C, 0x64 }, { "90 3C 64" } },
    { "an unfinished message cut off by a new status",
      {
          0x90, 0x3C,       // note on without its velocity
          0xB0, 0x07, 0x64, // controller
      },
      { "B0 07 64" } },
    { "an unfinished running-status message cut off",
      {
          0x90, 0x3C, 0x64, // note on
          0x3E,             // note on, running status, cut off
          0xC0, 0x05,       // program change
      },
      { "90 3C 64", "C0 05" } },
    { "an unfinished SysEx cut off by a channel message", { 0xF0, 0x01, 0x02, 0x90, 0x3C, 0x64 }, { "90 3C 64" } },
    { "an unfinished SysEx cut off by a new SysEx", { 0xF0, 0x01, 0xF0, 0x02, 0xF7 }, { "F0 02 F7" } },
    { "F4, F5 and a stray F7 are dropped", { 0xF4, 0xF5, 0xF7, 0x90, 0x3C, 0x64 }, { "90 3C 64" } },
    { "F4 cuts off a message and cancels running status",
      {
          0x90, 0x3C, 0x64, // note on
          0x3E,             // note on, running status, cut off
          0xF4,             // undefined
          0x40, 0x64,       // no status: dropped
      },
      { "90 3C 64" } },
    { "a stray F7 cancels running status",
      {
          0x90, 0x3C, 0x64, // note on
          0xF7,             // end of a SysEx that never began
          0x3E, 0x64,       // no status: dropped
      },
      { "90 3C 64" } },

    // System common messages, each cancelling running status.
    { "F1 time code quarter frame",
      {
          0x90, 0x3C, 0x64, // note on
          0xF1, 0x20,       // quarter frame
          0x3E, 0x64,       // no status: dropped
      },
      { "90 3C 64", "F1 20" } },
    { "F2 song position",
      {
          0x90, 0x3C, 0x64, // note on
          0xF2, 0x10, 0x20, // song position
          0x3E, 0x64,       // no status: dropped
      },
      { "90 3C 64", "F2 10 20" } },
    { "F3 song select",
      {
          0x90, 0x3C, 0x64, // note on
          0xF3, 0x05,       // song select
          0x06,             // no status: dropped
      },
      { "90 3C 64", "F3 05" } },
    { "F6 tune request",
      {
          0x90, 0x3C, 0x64, // note on
          0xF6,             // tune request
          0x3E, 0x64,       // no status: dropped
      },
      { "90 3C 64", "F6" } },
    { "an unfinished system common message cut off", { 0xF2, 0x10, 0x90, 0x3C, 0x64 }, { "90 3C 64" } },
};

/** The number of bytes of each message. */
std::vector<size_t> sizesOf (const std::vector<std::string>& messages)
{
    std::vector<size_t> sizes;
    for (const auto& message : messages)
        sizes.push_back ((message.size() + 1) / 3);
    return sizes;
}

std::vector<std::string> parseInPieces (const Bytes& input, const std::vector<size_t>& cuts)
{
    Parsed parsed;
    size_t begin = 0;

    for (const auto cut : cuts)
    {
        parsed.push (input, begin, cut);
        begin = cut;
    }

    parsed.push (input, begin, input.size());
    return parsed.messages;
}
} // namespace

TEST (MidiByteParser, MessagesFromWholeAndSplitInput)
{
    for (const auto& testCase : parserCases)
    {
        SCOPED_TRACE (testCase.name);

        EXPECT_EQ (parseInPieces (testCase.input, {}), testCase.expected) << "whole";

        std::vector<size_t> everyByte;
        for (size_t cut = 1; cut < testCase.input.size(); ++cut)
            everyByte.push_back (cut);

        EXPECT_EQ (parseInPieces (testCase.input, everyByte), testCase.expected) << "byte by byte";

        for (size_t cut = 1; cut < testCase.input.size(); ++cut)
            EXPECT_EQ (parseInPieces (testCase.input, { cut }), testCase.expected) << "split at " << cut;
    }
}

TEST (MidiByteParser, UndefinedRealTimeBytesLeaveTheMessageIntact)
{
    // F9 and FD have no meaning; whether they are handed on or not, the
    // message around them must arrive whole.
    Parsed parsed;
    parsed.push ({ 0x90, 0xF9, 0x3C, 0xFD, 0x64, 0xF0, 0x01, 0xF9, 0xF7 });

    std::vector<std::string> others;
    for (const auto& message : parsed.messages)
        if (message != "F9" && message != "FD")
            others.push_back (message);

    EXPECT_EQ (others, (std::vector<std::string> { "90 3C 64", "F0 01 F7" }));
}

TEST (MidiByteParser, MessagesCarryTheTimeOfThePushThatCompletesThem)
{
    Parsed parsed;
    parsed.push ({ 0x90, 0x3C }, 1.5);
    parsed.push ({ 0x64, 0xF8, 0x3E }, 2.5); // completes the note; a clock
    parsed.push ({ 0x00 }, 3.25);            // completes the running-status note
    parsed.push ({ 0xF0, 0x01 }, 4.0);
    parsed.push ({ 0x02, 0xF7 }, 5.0);

    EXPECT_EQ (parsed.messages, (std::vector<std::string> { "90 3C 64", "F8", "90 3E 00", "F0 01 02 F7" }));
    EXPECT_EQ (parsed.timeStamps, (std::vector<double> { 2.5, 2.5, 3.25, 5.0 }));
}

TEST (MidiByteParser, ASysExLongerThanTheLimitIsDroppedWhole)
{
    /** A SysEx of this many bytes in all, F0 and F7 included. */
    const auto sysExOfSize = [] (size_t size)
    {
        Bytes bytes (size, 0x55);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        return bytes;
    };

    // The ports' own limit, and a small one a parser can be given.
    for (const auto limit : { (size_t) ordo::detail::MidiByteParser::maxSysExSize, (size_t) 8 })
    {
        SCOPED_TRACE ("limit " + std::to_string (limit));

        {
            SCOPED_TRACE ("exactly the limit");
            Parsed parsed ((int) limit);
            parsed.push (sysExOfSize (limit));
            EXPECT_EQ (sizesOf (parsed.messages), (std::vector<size_t> { limit }));
        }

        for (const auto size : { limit + 1, limit + 2, limit * 3 })
        {
            SCOPED_TRACE (std::to_string (size) + " bytes");
            Parsed parsed ((int) limit);
            const auto tooLong = sysExOfSize (size);

            // Sent in pieces, as it would arrive; then the parser goes on as usual.
            for (size_t begin = 0; begin < tooLong.size(); begin += 4096)
                parsed.push (tooLong, begin, std::min (begin + 4096, tooLong.size()));

            parsed.push ({
                0x3C, 0x64,       // no status: dropped
                0xF0, 0x01, 0xF7, // a SysEx of normal size
                0x90, 0x3C, 0x64, // note on
            });

            // Sizes only: a failure must not print a message of 64 KB.
            EXPECT_EQ (sizesOf (parsed.messages), (std::vector<size_t> { 3, 3 }));
            ASSERT_FALSE (parsed.messages.empty());
            EXPECT_EQ (parsed.messages.back(), "90 3C 64");
        }
    }
}

TEST (MidiByteParser, ResetForgetsUnfinishedMessagesAndRunningStatus)
{
    const struct
    {
        const char* name;
        Bytes before;
        Bytes after;
        std::vector<std::string> expected;
    } cases[] = {
        { "unfinished channel message", { 0x90, 0x3C }, { 0x64 }, {} },
        { "running status", { 0x90, 0x3C, 0x64 }, { 0x3E, 0x64 }, { "90 3C 64" } },
        { "unfinished SysEx", { 0xF0, 0x01, 0x02 }, { 0x03, 0xF7 }, {} },
        { "nothing pending", { 0xB0, 0x07, 0x64 }, { 0x90, 0x3C, 0x64 }, { "B0 07 64", "90 3C 64" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        Parsed parsed;
        parsed.push (testCase.before);
        parsed.parser.reset();
        parsed.push (testCase.after);
        parsed.push ({ 0xC0, 0x05 }); // works as usual afterwards

        auto expected = testCase.expected;
        expected.push_back ("C0 05");
        EXPECT_EQ (parsed.messages, expected);
    }
}

#include "FuzzTarget.h"
#include "platform/detail/MidiByteParser.h"
#include "upgrader/MidiInputHandler.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

/*  Arbitrary bytes as what a device in its loader sends back, into the
    upgrade run's incoming-message handler, twice: once as a virtual port
    delivers them (through the port layer's byte parser), once cut into
    messages of any bytes that the framework's MIDI messages take, as a port
    layer that checks nothing more could hand them on. After every message the answer flags must say exactly which
    loader commands have been answered (a message of two bytes or more whose
    first data byte is the command), and nothing else; the handler must not
    report to its owner.
*/
namespace
{
class SilentOwner final : public varo::UpgradeHandlerOwner
{
public:
    void setStatusText (const juce::String&) override
    {
        const auto handlerSetAStatus = false;
        ORDO_FUZZ_REQUIRE (handlerSetAStatus);
    }
    void setUpgradeProgress (int, int) override
    {
        const auto handlerSetAProgress = false;
        ORDO_FUZZ_REQUIRE (handlerSetAProgress);
    }
    varo::ProductId getCurrentProduct() const override { return varo::ProductId (79); }
};

class LoaderPort final : public ordo::MidiInputPort
{
public:
    juce::String getName() const override { return "Varo firmware upgrade"; }
    void start() override {}
    void stop() override {}
};

constexpr std::array<juce::uint8, 4> commands { varo::LoaderCommand::connect, varo::LoaderCommand::erase,
                                                varo::LoaderCommand::packet, varo::LoaderCommand::reset };

/** Feeds messages to a fresh handler and follows what its flags must say. */
class Listener
{
public:
    Listener() { checkFlags(); }

    void deliver (const juce::MidiMessage& message)
    {
        handler.handleIncomingMidiMessage (port, message);

        if (message.getRawDataSize() >= 2)
        {
            answered[message.getRawData()[1]] = true;
            checkFlag (message.getRawData()[1]);
        }

        for (const auto command : commands)
            checkFlag (command);
    }

    void finish()
    {
        checkFlags();
        handler.clearAcknowledgements();
        answered = {};
        checkFlags();
        handler.inputPortClosed (port);
    }

private:
    void checkFlag (juce::uint8 byte) const
    {
        const auto isCommand = std::find (commands.begin(), commands.end(), byte) != commands.end();
        ORDO_FUZZ_REQUIRE (handler.isAcknowledged (byte) == (isCommand && answered[byte]));
    }

    void checkFlags() const
    {
        for (int value = 0; value < 256; ++value)
            checkFlag ((juce::uint8) value);
    }

    SilentOwner owner;
    LoaderPort port;
    varo::MidiInputHandler handler { owner };
    std::array<bool, 256> answered {};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    {
        Listener listener;
        ordo::detail::MidiByteParser parser ([&listener] (const juce::MidiMessage& message)
                                             { listener.deliver (message); });
        parser.push (data, size, 0.0);
        listener.finish();
    }

    {
        // A length byte (1-16), then that many bytes as one message, when
        // the framework takes it as one (as its port layers hand them on):
        // three bytes or less only with the length its first byte implies.
        Listener listener;

        for (size_t start = 0; start + 1 < size;)
        {
            const auto length = std::min ((size_t) (data[start] % 16) + 1, size - start - 1);
            const auto* bytes = data + start + 1;
            start += length + 1;

            if (length > 3 || bytes[0] >= 0xF0 ||
                (bytes[0] >= 0x80 && juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]) == (int) length))
                listener.deliver (juce::MidiMessage (bytes, (int) length, 0.0));
        }

        listener.finish();
    }

    return 0;
}

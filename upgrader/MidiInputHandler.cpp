/*
 * Carries a firmware image to a device's loader, one block at a time, and goes on only when the
 * loader has answered the block before. runUpgrade() takes its blocks from planUpgradeRun(), sends
 * them through the output port and sleeps in waitForAnswer(); the input callbacks set an atomic
 * flag for each command and signal an event that ends the sleep. The ports must be open and an
 * image loaded before a run, or it fails without sending anything. The free functions work without
 * a handler and open ports of their own where they send.
 */
#include "MidiInputHandler.h"

#include "io/SafeXmlReader.h"
#include "platform/MessageLoopWait.h"
#include "platform/PreciseWait.h"

#include <juce_events/juce_events.h>

namespace varo
{
namespace
{
void pause (double milliseconds)
{
    ordo::PreciseWait::forMilliseconds (milliseconds);
}

/** The packet pacing holds for Windows 10 and later, and on every other
    system whose type code passes the same comparison (Linux and macOS do).
*/
bool systemNeedsPacketPacing()
{
    return (int) juce::SystemStats::getOperatingSystemType() - 0x200 >= 7;
}

bool sendByteNow (ordo::MidiOutputPort& port, juce::uint8 byte)
{
    return port.sendMessageNow (encodeLoaderByte (byte));
}
} // namespace

juce::Result planUpgradeRun (int productId, const juce::MemoryBlock& image, std::vector<LoaderStep>& steps)
{
    steps.clear();

    const auto size = image.getSize();

    // Since the steps were cleared above, a refused image leaves the list empty, not holding an
    // earlier plan.
    if (size < (size_t) minimumImageSize || size >= (size_t) imageSizeLimit)
        return juce::Result::fail (UpgradeText::wrongFile);

    steps.push_back ({ LoaderCommand::connect, makeConnectBlock(), 0 });
    steps.push_back ({ LoaderCommand::erase, makeEraseBlock (productId), 0 });

    const auto* bytes = static_cast<const juce::uint8*> (image.getData());

    // imageEnd counts whole packets, so it can pass the image's end: 1,000 bytes give two packets,
    // ending at 512 and 1,024. runUpgrade() clamps it for the progress display.
    for (int counter = 0; counter < packetCountFor (size); ++counter)
        steps.push_back (
            { LoaderCommand::packet, makeFirmwarePacket (counter, bytes, size), (counter + 1) * packetPayloadSize });

    steps.push_back ({ LoaderCommand::reset, makeResetBlock(), 0 });
    return juce::Result::ok();
}

juce::MemoryBlock readFirmwareImage (const juce::File& file)
{
    // An image that large cannot be sent: it is not read into memory at all;
    // nor is a pipe or a device, which could be read for ever.
    juce::MemoryBlock bytes;

    // The limit passed is the largest size still accepted, 63,487 bytes. A file that is too short
    // does come back from here; planUpgradeRun() is what refuses it.
    if (ordo::readRegularFile (file, imageSizeLimit - 1, bytes).failed())
        return {};

    return bytes;
}

juce::StringArray upgradeWarningLines()
{
    return { "",
             "* IMPORTANT WARNING! *",
             "",
             "FAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!",
             "",
             "- Connect ONLY the device you want to update",
             "- Make sure the power supply is connected (if any)",
             "- Connect device directly to computer (no hub)",
             "- Do not touch device during firmware update" };
}

bool sendUpgradeModeRequest (const juce::String& runningPortName, int productId)
{
    const auto port = ordo::midiPorts().openOutput (runningPortName);

    if (port == nullptr)
        return false;

    for (const auto& message : makeUpgradeModeRequests (productId))
        port->sendMessageNow (message);

    return true;
}

namespace
{
bool sendReset (ordo::MidiOutputPort& port)
{
    for (const auto byte : makeResetBlock())
    {
        pause (2.0);

        if (! sendByteNow (port, byte))
            return false;
    }

    // Runs while the caller still holds the port, so the port outlives the last byte by at least
    // this long.
    pause (10.0);
    return true;
}
} // namespace

bool resetDeviceInUpgradeMode (const juce::String& portName)
{
    // Checked before the port is opened, so that a reset block never goes to a port whose name is
    // not that of a device in upgrade mode.
    if (! isUpgradeModePort (portName))
        return false;

    const auto port = ordo::midiPorts().openOutput (portName);
    return port != nullptr && sendReset (*port);
}

juce::StringArray listUpgradeModePorts()
{
    auto& ports = ordo::midiPorts();
    auto names = ports.getOutputNames();
    // Both directions are asked, so a port listed in only one of them is still found. A name
    // present in both is reported once; names that differ in case stay separate.
    names.addArray (ports.getInputNames());
    names.removeDuplicates (false);

    juce::StringArray found;
    for (const auto& name : names)
        if (isUpgradeModePort (name))
            found.add (name);

    return found;
}

//==============================================================================
MidiInputHandler::MidiInputHandler (UpgradeHandlerOwner& handlerOwner)
    : owner (handlerOwner)
    , productId (handlerOwner.getCurrentProduct().getId())
    , pacePackets (systemNeedsPacketPacing())
{
}

MidiInputHandler::~MidiInputHandler()
{
    // The input must be gone before the members are destroyed. The flags and the event are
    // declared after it and so would be destroyed first, while its callbacks could still use them.
    closePorts();
}

void MidiInputHandler::openPorts (const juce::String& portName)
{
    closePorts();
    // Reset after the old ports are closed and before the new input opens, so that a closing
    // notice from the old input cannot end the waits of the next run.
    deviceGone = false;

    auto& ports = ordo::midiPorts();
    input = ports.openInput (portName, *this);
    output = ports.openOutput (portName);

    if (input != nullptr)
        input->start();
}

void MidiInputHandler::closePorts()
{
    if (input != nullptr)
        input->stop();

    input = nullptr;
    output = nullptr;
}

bool MidiInputHandler::portsOpen() const
{
    return input != nullptr && output != nullptr;
}

void MidiInputHandler::loadFirmware (const juce::File& file)
{
    firmwareFile = file;
    // Replaces the former image even when reading fails. The handler then holds an empty image,
    // and runUpgrade() ends with the wrong-file text instead of writing the earlier file.
    image = readFirmwareImage (file);
}

void MidiInputHandler::clearAcknowledgements()
{
    // deviceGone is left alone: only openPorts() resets it. Once the input has closed, each later
    // wait therefore ends at once.
    resetAcknowledged = false;
    packetAcknowledged = false;
    eraseAcknowledged = false;
    connectAcknowledged = false;
}

void MidiInputHandler::inputPortClosed (ordo::MidiInputPort&)
{
    // Set before the signal, so that the woken run finds it when it tests its condition.
    deviceGone = true;
    answerArrived.signal();
}

bool MidiInputHandler::isAcknowledged (juce::uint8 command) const noexcept
{
    switch (command)
    {
        case LoaderCommand::connect: return connectAcknowledged;
        case LoaderCommand::erase: return eraseAcknowledged;
        case LoaderCommand::packet: return packetAcknowledged;
        case LoaderCommand::reset: return resetAcknowledged;
        default: return false;
    }
}

void MidiInputHandler::handleIncomingMidiMessage (ordo::MidiInputPort&, const juce::MidiMessage& message)
{
    // Real-time messages carry no data byte: they answer nothing.
    if (message.getRawDataSize() < 2)
        return;

    // Only the first data byte decides, and it must equal the command itself. Other values return
    // without waking the run.
    switch (message.getRawData()[1])
    {
        case LoaderCommand::connect: connectAcknowledged = true; break;
        case LoaderCommand::erase: eraseAcknowledged = true; break;
        case LoaderCommand::packet: packetAcknowledged = true; break;
        case LoaderCommand::reset: resetAcknowledged = true; break;
        default: return;
    }

    answerArrived.signal();
}

juce::Result MidiInputHandler::fail (const char* text)
{
    // Leaves no answer behind that a later wait could take for its own.
    clearAcknowledgements();
    return juce::Result::fail (text);
}

bool MidiInputHandler::leaveUpgradeMode()
{
    if (output == nullptr)
        return false;

    // Cleared before sending, as an older answer would otherwise count as this one. If a byte
    // cannot be sent, the wait is skipped and the result is false.
    resetAcknowledged = false;
    const auto confirmed =
        sendBlock (makeResetBlock(), Pause::before, 2.0) && waitForAnswer (resetAcknowledged, answerSlices);
    clearAcknowledgements();
    return confirmed;
}

juce::Result MidiInputHandler::stopAtBlockBoundary()
{
    // Called only between blocks: the loader has read every block whole, so
    // it reads the reset too.
    owner.setStatusText ("Resetting...");
    return juce::Result::fail (leaveUpgradeMode() ? UpgradeText::stoppedAndReset : UpgradeText::stoppedInLoader);
}

// Paces every byte by the same pause, placed before or after it: a 17-byte block with 1 ms pauses
// takes at least 17 ms. The first failed send ends the block. The output must be open, since it is
// used unchecked here.
bool MidiInputHandler::sendBlock (const LoaderBlock& block, Pause when, double milliseconds)
{
    // A stop request never cuts a block: see setStopFlag().
    for (const auto byte : block)
    {
        if (when == Pause::before)
            pause (milliseconds);

        if (! sendByteNow (*output, byte))
            return false;

        if (when == Pause::after)
            pause (milliseconds);
    }

    return true;
}

bool MidiInputHandler::sendPacket (const LoaderBlock& block, int& pacingCounter)
{
    juce::MidiBuffer buffer;

    for (const auto byte : block)
    {
        // The counter belongs to the caller and runs on from packet to packet. With pacing, the
        // 2nd, 4th, 6th byte and so on wait 1 ms, which adds 265 ms to a packet of 530 bytes.
        if (pacePackets && ++pacingCounter == 2)
        {
            pause (1.0);
            pacingCounter = 0;
        }

        buffer.addEvent (encodeLoaderByte (byte), 0);
        const auto sent = output->sendBlockOfMessagesNow (buffer);
        // Emptied after each send, or the next one would repeat the bytes already sent.
        buffer.clear();

        if (! sent)
            return false;
    }

    return true;
}

bool MidiInputHandler::waitForAnswer (std::atomic<bool>& flag, int slices)
{
    // The limit is the loader's; the answer is noticed as soon as it comes:
    // on the message thread the loop runs in rounds of 1 ms (keeping the
    // window painting), elsewhere the wait ends when the answer is signalled.
    // A stop request does not end the wait: the answer belongs to a block
    // the loader has taken whole and may still be writing.
    const auto deadline = ordo::PreciseWait::now() + slices * answerSliceMs / 1000.0;
    ordo::MessageLoopWait::until ([this, &flag] { return flag || deviceGone; }, deadline, { 1, 33, &answerArrived });
    // The flag decides, not the reason the wait ended: a device that has gone gives false, unless
    // its answer came first.
    return flag;
}

juce::Result MidiInputHandler::runUpgrade()
{
    if (input == nullptr)
        return juce::Result::fail (UpgradeText::noInput);

    if (output == nullptr)
        return juce::Result::fail (UpgradeText::noOutput);

    std::vector<LoaderStep> steps;

    if (planUpgradeRun (productId, image, steps).failed())
        return fail (UpgradeText::wrongFile);

    clearAcknowledgements();

    // The three extra units stand for connect, erase and reset. For an image of 1,000 bytes the
    // total is 1,003, and the last packet's 1,024 is shown as 1,003.
    const auto total = getImageSize() + 3;
    const auto progress = [this, total] (int done) { owner.setUpgradeProgress (juce::jmin (done, total), total); };

    progress (0);

    if (stopRequested())
        return stopAtBlockBoundary();

    owner.setStatusText ("Connecting...");

    if (! sendBlock (steps.front().block, Pause::before, 1.0) || ! waitForAnswer (connectAcknowledged, answerSlices))
        return fail (UpgradeText::noConnect);

    progress (1);

    if (stopRequested())
        return stopAtBlockBoundary();

    owner.setStatusText ("Erasing...");

    if (! sendBlock (steps[1].block, Pause::after, 1.0))
        return fail (UpgradeText::noErase);

    // The erase answer may already arrive during this pause. Nothing is lost, because the flag
    // keeps it until the wait below looks.
    pause (100.0);

    if (! waitForAnswer (eraseAcknowledged, answerSlices))
        return fail (UpgradeText::noErase);

    progress (2);

    if (stopRequested())
        return stopAtBlockBoundary();

    owner.setStatusText ("Installing...");

    auto pacingCounter = 0;

    // The first two steps are connect and erase and the last is the reset, so the loop covers just
    // the packets. An image of 512 bytes has four steps, and only i = 2 is run.
    for (size_t i = 2; i + 1 < steps.size(); ++i)
    {
        // Cleared before the packet goes out: a loader that answers at once
        // may answer before the last byte's send has even returned.
        packetAcknowledged = false;

        if (! sendPacket (steps[i].block, pacingCounter))
            return fail (UpgradeText::noPacket);

        if (! waitForAnswer (packetAcknowledged, packetAnswerSlices))
            return fail (UpgradeText::noPacket);

        progress (steps[i].imageEnd);

        // After the last packet a stop is ignored: the image is complete, and the normal reset
        // follows anyway. With four steps, i = 2 makes the test 4 < 4, which is false.
        if (stopRequested() && i + 2 < steps.size())
            return stopAtBlockBoundary();
    }

    owner.setStatusText ("Resetting...");
    resetAcknowledged = false;

    const auto resetSent = sendBlock (steps.back().block, Pause::before, 2.0);
    const auto confirmed = resetSent && waitForAnswer (resetAcknowledged, answerSlices);

    // Every packet has been acknowledged by now, so this text reports the firmware as upgraded and
    // asks for a power cycle, although the result is a failure.
    if (! confirmed)
        return fail (UpgradeText::noReset);

    clearAcknowledgements();
    return juce::Result::ok();
}
} // namespace varo

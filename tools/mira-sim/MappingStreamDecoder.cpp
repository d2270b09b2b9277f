#include "MappingStreamDecoder.h"

#include "io/HexText.h"
#include "model/MappingDocument.h"
#include "vocabulary/Vocabulary.h"

#include <algorithm>

namespace
{
constexpr int numOpeningNotes = 32;
constexpr int numControlMessages = 2 * numControls;
constexpr int numButtons = 90;

constexpr juce::uint8 streamStatus = 0x9F;
constexpr juce::uint8 closingStatus = 0x9E;
constexpr juce::uint8 closingData = 0x7F;

/** The pass a control message belongs to, by its place among the 216. */
struct ControlSlot
{
    int id = 0;
    bool isType = true;
};

ControlSlot slotOf (int index)
{
    // Buttons: 90 types, then 90 numbers. The other kinds have consecutive ids
    // (knobs 91-98, jog wheel 99, faders 100-107, master fader 108): 18 types,
    // then 18 numbers.
    if (index < numButtons)
        return { index + 1, true };

    if (index < 2 * numButtons)
        return { index - numButtons + 1, false };

    const auto rest = index - 2 * numButtons;
    const auto numOthers = numControls - numButtons;

    if (rest < numOthers)
        return { numButtons + 1 + rest, true };

    return { numButtons + 1 + rest - numOthers, false };
}

/** The type code a type index stands for with this kind of control: 0 for
    "no message", -1 when the index means nothing for that kind.
*/
int typeCodeOfIndex (eControlKind kind, int index)
{
    switch (kind)
    {
        case kindButton:
            switch (index)
            {
                case 0: return TypeCode::noteOn;
                case 2: return TypeCode::controlChange;
                case 3: return TypeCode::programChange;
                default: return -1;
            }

        case kindKnob:
        case kindJogWheel:
            switch (index)
            {
                case 0: return 0; // no message (the HUI mode has none for these)
                case 1: return TypeCode::pitchBend;
                case 2: return TypeCode::controlChange;
                default: return -1;
            }

        case kindFader:
        case kindMasterFader:
            switch (index)
            {
                case 0: return TypeCode::controlChange;
                case 1: return TypeCode::pitchBend;
                default: return -1;
            }
    }

    return -1;
}

const char* typeIndicesOf (eControlKind kind)
{
    switch (kind)
    {
        case kindButton: return "0, 2 or 3";
        case kindKnob:
        case kindJogWheel: return "0, 1 or 2";
        case kindFader:
        case kindMasterFader: return "0 or 1";
    }

    return "";
}

juce::String hexOf (const juce::MidiMessage& message)
{
    return ordo::hexBytes (message.getRawData(), (size_t) message.getRawDataSize());
}

juce::String hexByte (int value)
{
    return ordo::hexValue ((juce::uint32) value, 2);
}

bool isStreamMessage (const juce::MidiMessage& message)
{
    return message.getRawDataSize() == 3 && message.getRawData()[0] == streamStatus;
}

bool isClosingNote (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return message.getRawDataSize() == 3 && data[0] == closingStatus && data[1] == closingData &&
           data[2] == closingData;
}

/** Any System Exclusive message that claims to be a mode select. */
bool looksLikeModeSelect (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return message.getRawDataSize() >= 3 && data[0] == 0xF0 && data[1] == 0x1D && data[2] == 0x03;
}

bool isOpeningNote (const juce::MidiMessage& message, int n)
{
    const auto* data = message.getRawData();
    return isStreamMessage (message) && data[1] == n && data[2] == 0;
}
} // namespace

//==============================================================================
/*  One transfer, from its first opening note on. Fed by the decoder; the
    decoder replays a transfer's messages into a fresh one when it finds that a
    new transfer began some messages earlier.
*/
class MappingStreamDecoder::Transfer
{
public:
    enum class Outcome
    {
        carryOn,
        ended,

        /** The message is the first note of a new transfer; this one is over
            (breakOff() has been called) and the message is not part of it.
        */
        newTransferStartsHere,

        /** The message is a mode select and the last 32 messages were opening
            notes: a new transfer began 32 messages ago. Nothing was changed.
        */
        newTransferBeganEarlier
    };

    Transfer()
    {
        report.mapping = juce::ValueTree (MappingIds::map);
        initialiseControls (report.mapping);
    }

    Outcome handle (const juce::MidiMessage& message)
    {
        if (isOpeningNote (message, 0) && (phase == Phase::opening || phase == Phase::mode) && ! messages.empty())
        {
            breakOff (hexOf (message) + ": a new transfer began");
            return Outcome::newTransferStartsHere;
        }

        if (looksLikeModeSelect (message) && (phase == Phase::controls || phase == Phase::closing) &&
            openingRun == numOpeningNotes)
            return Outcome::newTransferBeganEarlier;

        append (message);

        switch (phase)
        {
            case Phase::opening: handleOpening (message); break;
            case Phase::mode: handleMode (message); break;
            case Phase::controls: handleControl (message); break;
            case Phase::closing: handleClosing (message); break;
            case Phase::ended: break;
        }

        trackOpeningRun (message);
        return phase == Phase::ended ? Outcome::ended : Outcome::carryOn;
    }

    /** Ends the transfer before its closing note: what came instead is "got". */
    void breakOff (const juce::String& got)
    {
        if (phase == Phase::ended)
            return;

        addError (static_cast<int> (messages.size()) + 1, got);
        phase = Phase::ended;
    }

    bool hasEnded() const noexcept { return phase == Phase::ended; }
    const std::vector<juce::MidiMessage>& getMessages() const noexcept { return messages; }
    double getLastArrival() const noexcept { return messages.empty() ? 0.0 : messages.back().getTimeStamp(); }
    int getNumControlMessages() const noexcept { return numControlsReceived; }

    const Report& getReport()
    {
        report.numMessages = static_cast<int> (messages.size());
        report.spanSeconds = messages.empty() ? 0.0 : messages.back().getTimeStamp() - messages.front().getTimeStamp();
        report.complete = closedInPlace && report.errors.isEmpty();
        return report;
    }

private:
    enum class Phase
    {
        opening,
        mode,
        controls,
        closing,
        ended
    };

    void append (const juce::MidiMessage& message)
    {
        if (lastWasPaced)
            report.gapsSeconds.push_back (message.getTimeStamp() - messages.back().getTimeStamp());

        lastWasPaced = false;
        messages.push_back (message);
    }

    /** What the next message should be, for error texts. */
    juce::String expected() const
    {
        switch (phase)
        {
            case Phase::opening: return "opening note 9F " + hexByte (numOpeningReceived) + " 00";
            case Phase::mode: return "the mode-select message F0 1D 03 a b 00 c 7F F7 (c = 01, 03, 06 or 07)";
            case Phase::controls: return describeSlot (numControlsReceived);
            case Phase::closing: return "the closing note 9E 7F 7F";
            case Phase::ended: break;
        }

        return "nothing";
    }

    static juce::String describeSlot (int index)
    {
        const auto slot = slotOf (index);
        const auto kind = kindOfControl (slot.id);
        const auto control = "control " + juce::String (slot.id) + " (" + kindKeyText (kind) + ")";

        if (slot.isType)
            return "the type of " + control + ", 9F ch t with a channel 00-0F and a type index " + typeIndicesOf (kind);

        if (kind == kindButton)
            return "the number of " + control + ", 9F h l with nibbles 00-0F and the flag 08 in h" +
                   " for every number but 126";

        return "the number of " + control + ", 9F h l with h 00-07 and l 00-0F";
    }

    void addError (int position, const juce::String& got)
    {
        report.errors.add ("message " + juce::String (position) + ": expected " + expected() + ", got " + got);
    }

    void addErrorForLast (const juce::String& got) { addError (static_cast<int> (messages.size()), got); }

    void closeEarly (const juce::String& howFar)
    {
        addErrorForLast ("the closing note 9E 7F 7F after only " + howFar);
        phase = Phase::ended;
    }

    //==============================================================================
    void handleOpening (const juce::MidiMessage& message)
    {
        if (isOpeningNote (message, numOpeningReceived))
        {
            acceptOpeningNote();
            return;
        }

        const auto* data = message.getRawData();

        if (isStreamMessage (message) && data[2] == 0 && data[1] > numOpeningReceived && data[1] < numOpeningNotes)
        {
            // Notes went missing; count on from the one that came.
            addErrorForLast (hexOf (message));
            numOpeningReceived = data[1];
            acceptOpeningNote();
            return;
        }

        if (isClosingNote (message))
        {
            closeEarly (juce::String (numOpeningReceived) + " of 32 opening notes");
            return;
        }

        if (looksLikeModeSelect (message))
        {
            addErrorForLast (hexOf (message) + ", the mode-select message after only " +
                             juce::String (numOpeningReceived) + " of 32 opening notes");
            phase = Phase::mode;
            takeModeSelect (message);
            return;
        }

        addErrorForLast (hexOf (message));
    }

    void acceptOpeningNote()
    {
        lastWasPaced = true;

        if (++numOpeningReceived == numOpeningNotes)
            phase = Phase::mode;
    }

    void handleMode (const juce::MidiMessage& message)
    {
        if (message.isSysEx())
        {
            takeModeSelect (message);
            return;
        }

        if (isClosingNote (message))
        {
            closeEarly ("the opening notes, without the mode-select message");
            return;
        }

        if (isStreamMessage (message))
        {
            // The mode select went missing: this is the first control message.
            addErrorForLast (hexOf (message));
            phase = Phase::controls;
            handleControl (message);
            return;
        }

        addErrorForLast (hexOf (message));
    }

    void takeModeSelect (const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        const auto size = message.getRawDataSize();

        if (size == 9 && looksLikeModeSelect (message))
        {
            report.unitId = data[3] * 128 + data[4];

            for (int mode = 0; mode < numEditableModes; ++mode)
            {
                if (modeCodeOf (mode) == data[6] && data[5] == 0x00 && data[7] == 0x7F)
                {
                    report.mode = mode;
                    report.mapping.setProperty (MappingIds::mode, modeKeyText (mode), nullptr);
                    report.mapping.setProperty (MappingIds::name, modeDisplayName (mode), nullptr);
                }
            }
        }

        if (report.mode < 0)
            addErrorForLast (hexOf (message));

        phase = Phase::controls;
    }

    void handleControl (const juce::MidiMessage& message)
    {
        if (isClosingNote (message))
        {
            closeEarly (juce::String (numControlsReceived) + " of 216 control messages");
            return;
        }

        if (! isStreamMessage (message))
        {
            addErrorForLast (hexOf (message));
            return;
        }

        const auto slot = slotOf (numControlsReceived);
        const auto* data = message.getRawData();
        const auto high = static_cast<int> (data[1]);
        const auto low = static_cast<int> (data[2]);

        if (! (slot.isType ? takeType (slot.id, high, low) : takeNumber (slot.id, high, low)))
            addErrorForLast (hexOf (message));

        lastWasPaced = true;

        if (++numControlsReceived == numControlMessages)
            phase = Phase::closing;
    }

    bool takeType (int id, int channelByte, int typeIndex)
    {
        const auto code = typeCodeOfIndex (kindOfControl (id), typeIndex);

        if (code < 0 || channelByte > 15)
            return false;

        // Recorded as a mapping records it: "cc" for a control without a
        // message, the empty text for a program change.
        auto control = getControlAt (report.mapping, indexOfControl (id));
        const auto type = code == 0 ? typeKeyTextOfCode (code) : midiTypeKeyText (midiTypeOfCode (code));
        control.setProperty (MappingIds::type, type, nullptr);
        control.setProperty (MappingIds::chan, channelByte + 1, nullptr);
        return true;
    }

    bool takeNumber (int id, int high, int low)
    {
        if (high > 15 || low > 15)
            return false;

        int number = 0;

        if (kindOfControl (id) == kindButton)
        {
            // Every button number travels with the flag 08 in its high nibble,
            // except 126, which travels without it.
            const auto flagged = (high & 8) != 0;
            number = flagged ? ((high & 7) << 4) | low : (high << 4) | low;

            if (flagged == (number == 126))
                return false;
        }
        else
        {
            if (high > 7)
                return false;

            number = (high << 4) | low;
        }

        getControlAt (report.mapping, indexOfControl (id)).setProperty (MappingIds::value, number, nullptr);
        return true;
    }

    void handleClosing (const juce::MidiMessage& message)
    {
        if (isClosingNote (message))
        {
            closedInPlace = true;
            phase = Phase::ended;
            return;
        }

        addErrorForLast (hexOf (message) +
                         (isStreamMessage (message) ? juce::String (", more than 216 control messages") : ""));
    }

    /** Counts the opening notes 9F 00 00, 9F 01 00, ... that came in a row,
        the way a new transfer starts.
    */
    void trackOpeningRun (const juce::MidiMessage& message)
    {
        if (openingRun < numOpeningNotes && isOpeningNote (message, openingRun))
            ++openingRun;
        else
            openingRun = isOpeningNote (message, 0) ? 1 : 0;
    }

    Report report;
    std::vector<juce::MidiMessage> messages;
    Phase phase = Phase::opening;
    int numOpeningReceived = 0;
    int numControlsReceived = 0;
    int openingRun = 0;
    bool lastWasPaced = false;
    bool closedInPlace = false;
};

//==============================================================================
double MappingStreamDecoder::Report::smallestGapSeconds() const
{
    return gapsSeconds.empty() ? 0.0 : *std::min_element (gapsSeconds.begin(), gapsSeconds.end());
}

double MappingStreamDecoder::Report::medianGapSeconds() const
{
    if (gapsSeconds.empty())
        return 0.0;

    auto sorted = gapsSeconds;
    std::sort (sorted.begin(), sorted.end());

    const auto middle = sorted.size() / 2;
    return sorted.size() % 2 != 0 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2.0;
}

//==============================================================================
MappingStreamDecoder::MappingStreamDecoder (ReportHandler reportHandler)
    : handler (std::move (reportHandler))
{
}

MappingStreamDecoder::~MappingStreamDecoder() = default;

bool MappingStreamDecoder::isReceiving() const noexcept
{
    return transfer != nullptr;
}

void MappingStreamDecoder::handleMessage (const juce::MidiMessage& message)
{
    if (message.getRawDataSize() < 1 || message.getRawData()[0] >= 0xF8)
        return;

    if (transfer == nullptr)
    {
        if (! isOpeningNote (message, 0))
            return;

        startTransfer();
    }

    switch (transfer->handle (message))
    {
        case Transfer::Outcome::carryOn: break;

        case Transfer::Outcome::ended: endTransfer(); break;

        case Transfer::Outcome::newTransferStartsHere:
            endTransfer();
            startTransfer();
            transfer->handle (message);
            break;

        case Transfer::Outcome::newTransferBeganEarlier:
        {
            // The last 32 messages, taken for control messages, were the
            // opening notes of a new transfer: give the old transfer what came
            // before them, and the new one the notes and this message.
            const auto received = transfer->getMessages();
            const auto split = received.size() - static_cast<size_t> (numOpeningNotes);

            startTransfer();
            for (size_t i = 0; i < split; ++i)
                transfer->handle (received[i]);

            transfer->breakOff (hexOf (received[split]) + " ... " + hexOf (received.back()) + " and " +
                                hexOf (message) + ", the start of a new transfer after " +
                                juce::String (transfer->getNumControlMessages()) + " of 216 control messages");
            endTransfer();

            startTransfer();
            for (auto i = split; i < received.size(); ++i)
                transfer->handle (received[i]);

            if (transfer->handle (message) == Transfer::Outcome::ended)
                endTransfer();

            break;
        }
    }
}

void MappingStreamDecoder::checkSilence (double nowSeconds)
{
    if (transfer != nullptr && nowSeconds - transfer->getLastArrival() >= silenceTimeoutSeconds)
        finish ("nothing for " + juce::String (nowSeconds - transfer->getLastArrival(), 1) + " s");
}

void MappingStreamDecoder::finish (const juce::String& reason)
{
    if (transfer == nullptr)
        return;

    transfer->breakOff (reason);
    endTransfer();
}

void MappingStreamDecoder::startTransfer()
{
    transfer = std::make_unique<Transfer>();
}

void MappingStreamDecoder::endTransfer()
{
    const auto finished = std::move (transfer);

    if (handler != nullptr)
        handler (finished->getReport());
}

juce::StringArray MappingStreamDecoder::describe (const Report& report)
{
    const auto milliseconds = [] (double seconds) { return juce::String (seconds * 1000.0, 2) + " ms"; };
    const auto unknownIfNegative = [] (int value, const juce::String& text)
    { return value < 0 ? juce::String ("unknown") : text; };

    juce::String line (report.complete ? "transfer: " : "transfer incomplete: ");
    line << "mode " << unknownIfNegative (report.mode, modeKeyText (report.mode)) << ", unit id "
         << unknownIfNegative (report.unitId, juce::String (report.unitId)) << ", span "
         << milliseconds (report.spanSeconds);

    if (report.gapsSeconds.empty())
        line << ", smallest gap none, median gap none";
    else
        line << ", smallest gap " << milliseconds (report.smallestGapSeconds()) << ", median gap "
             << milliseconds (report.medianGapSeconds());

    line << ", " << report.numMessages << (report.numMessages == 1 ? " message" : " messages");

    juce::StringArray lines (line);
    for (const auto& error : report.errors)
        lines.add ("error: " + error);

    return lines;
}

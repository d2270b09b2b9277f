#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

/*  What the unit does with the messages on its MIDI input: it recognises a
    mapping transfer, takes it apart message by message and rebuilds the
    mapping it carries.

    A transfer is a fixed, positional stream on channel 16:

        9F n 00                      32 opening notes, n = 0 .. 31 in order
        F0 1D 03 a b 00 c 7F F7      mode select: unit id a * 128 + b,
                                     mode code c (1, 3, 6, 7 for modes 0-3)
        9F ch t                      90 button types, then 90 button numbers,
        9F h l                       8 knob types, 1 jog-wheel type, 8 fader
                                     types, 1 master-fader type, then the
                                     numbers of the same 18 controls
        9E 7F 7F                     closing note

    Every opening note and every type or number message is "paced": the sender
    waits at least 2 ms after it. The decoder measures those gaps from the
    arrival times and reports, per transfer, what it received and every way in
    which the stream broke the rules.

    While no transfer is running, everything but the first opening note
    9F 00 00 is ignored (the unit gets other MIDI too). Real-time messages
    (F8-FF) are ignored everywhere, as MIDI allows them between any two
    messages.

    The decoder does no I/O and holds no lock: it is fed by one thread at a
    time (the simulator feeds it from its port's thread, under its own lock;
    tests feed it message lists), and reports are delivered on that thread,
    from inside the call that finished the transfer.
*/
class MappingStreamDecoder
{
public:
    /** What the unit made of one transfer. */
    struct Report
    {
        /** The whole stream arrived with every message in its place: the unit
            takes the mapping. False when anything was wrong or missing.
        */
        bool complete = false;

        /** 0-3 from the mode-select message; -1 when none was understood. */
        int mode = -1;

        /** From the mode-select message; -1 when none was understood. */
        int unitId = -1;

        /** The received mapping document ("map" with 108 controls). Controls
            whose messages did not arrive, or were wrong, keep note 0 on
            channel 1; without a mode-select message the map says "mackie".
        */
        juce::ValueTree mapping;

        /** Every message that belonged to the transfer, stray ones included. */
        int numMessages = 0;

        /** First opening note to the closing note (to the last message received
            when the transfer broke off).
        */
        double spanSeconds = 0.0;

        /** The gap after each paced message that has a successor: arrival of the
            next message minus arrival of the paced one. 248 of them in a
            complete transfer.
        */
        std::vector<double> gapsSeconds;

        double smallestGapSeconds() const;
        double medianGapSeconds() const;

        /** One text per protocol error, in stream order, each saying what was
            expected and what came, and where ("message 40: ...").
        */
        juce::StringArray errors;
    };

    using ReportHandler = std::function<void (const Report&)>;

    /** Reports go to the handler, called from inside handleMessage(),
        checkSilence() or finish().
    */
    explicit MappingStreamDecoder (ReportHandler handler);
    ~MappingStreamDecoder();

    MappingStreamDecoder (const MappingStreamDecoder&) = delete;
    MappingStreamDecoder& operator= (const MappingStreamDecoder&) = delete;

    /** The next message the unit received; its time stamp is its arrival time
        in seconds. Messages must come in arrival order.
    */
    void handleMessage (const juce::MidiMessage& message);

    /** A sender never pauses this long inside a transfer. */
    static constexpr double silenceTimeoutSeconds = 1.0;

    /** Ends a running transfer as broken off when nothing has arrived for
        silenceTimeoutSeconds before nowSeconds (same clock as the time stamps).
    */
    void checkSilence (double nowSeconds);

    /** Ends a running transfer as broken off, giving the reason (the unit is
        switched off, say). Does nothing while idle.
    */
    void finish (const juce::String& reason);

    bool isReceiving() const noexcept;

    /** The report as lines for a person to read: the summary line
        ("transfer: mode user-defined, unit id 79, span 512.34 ms, smallest gap
        1.98 ms, median gap 2.07 ms, 250 messages", or "transfer incomplete: ..."),
        then one "error: ..." line per protocol error.
    */
    static juce::StringArray describe (const Report& report);

    class Transfer;

private:
    void startTransfer();
    void endTransfer();

    ReportHandler handler;
    std::unique_ptr<Transfer> transfer;
};

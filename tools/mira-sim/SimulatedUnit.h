#pragma once

#include <juce_core/juce_core.h>

#include <set>

class UnitPortTransport;

/*  The simulated unit behind mira-sim's ports, in its two modes.

    Running mode: the unit publishes its port and takes mapping transfers
    (MappingStreamDecoder). The upgrade-mode request of its product family
    makes it restart into its loader: the port goes away and, after the
    upgrade delay, the port "Varo firmware upgrade" appears.

    Upgrade mode: the loader takes the blocks (LoaderReceiver) and answers each
    good one; the reset block ends upgrade mode and brings the running port
    back. The settings can make it leave blocks unanswered, answer late, or
    vanish in the middle of an upgrade, so that tests can see how the other
    side copes.
*/
struct UnitSettings
{
    int product = 79;
    juce::String portName;

    /** The mode the unit runs until a transfer brings another one (0-3);
        its controls send that mode's factory messages until then.
    */
    int startMode = 0;

    /** Where each received mapping is written; none when invalid. */
    juce::File mappingDumpFile;

    /** Where the firmware received is written on the reset block; none when
        invalid.
    */
    juce::File firmwareDumpFile;

    /** From the removal of the running port to the upgrade port. */
    int upgradeDelayMs = 1000;

    /** From the last byte of a block to its answer. */
    int answerDelayMs = 0;

    /** Blocks that are taken but not answered. */
    bool silentConnect = false;
    bool silentErase = false;
    bool silentReset = false;
    std::set<int> silentPackets;

    /** After taking this packet the upgrade port goes away, unanswered; -1 for
        never.
    */
    int vanishAfterPacket = -1;

    /** After taking and answering this packet the unit stops reading its
        port and answers nothing more, as a unit that froze: what is sent to
        it piles up until the sender's buffer is full. -1 for never.
    */
    int stopReadingAfterPacket = -1;
};

/** Publishes the unit's running port through the transport and runs the unit until SIGINT or
    SIGTERM; returns the exit status (0 when stopped, 1 when a port could not
    be published). Call it on the main thread before any other thread starts:
    it blocks those signals for every thread it starts.
*/
int runSimulatedUnit (const UnitSettings& settings, UnitPortTransport& transport);

#pragma once

#include "UnitPort.h"

/*  The unit's port as a client of the ALSA sequencer, as a USB unit shows on
    Linux: a client named as the unit, with one port "<client name> MIDI 1"
    that is both an input and an output. The port goes away with its client,
    as an unplugged unit's does.

    What the unit sends goes to the port's subscribers only, as from a USB
    unit's port: a program that reads from a port subscribes to it, and one
    that only writes to it hears nothing back.

    Available on Linux (ORDO_HAS_SEQUENCER_UNIT_PORTS).
*/
#if defined(__linux__)
#define ORDO_HAS_SEQUENCER_UNIT_PORTS 1
#else
#define ORDO_HAS_SEQUENCER_UNIT_PORTS 0
#endif

#if ORDO_HAS_SEQUENCER_UNIT_PORTS

class SequencerUnitPortTransport final : public UnitPortTransport
{
public:
    /** With a slow-reader interval above zero, each port reads one event
        every that many milliseconds, so that the kernel's queue towards it
        fills up and a fast sender is refused (EAGAIN).
    */
    explicit SequencerUnitPortTransport (int slowReaderIntervalMs = 0);

    /** The port of the client named clientName is named portName instead of
        "<clientName> MIDI 1", as other drivers name a unit's port.
    */
    void renamePortOf (const juce::String& clientName, const juce::String& portName);

    /** The client is named NAME, its port "NAME MIDI 1" unless renamed. */
    std::unique_ptr<UnitPort>
    publish (const juce::String& name, UnitPort::Listener& listener, juce::String& error) override;

private:
    const int slowReaderIntervalMs;
    juce::String renamedClient, renamedPort;
};

#endif

#pragma once

#include "MidiPorts.h"

/*  The operating system's MIDI ports on Linux: the ALSA sequencer, through
    alsa-lib. (Other systems use OsMidiPorts.h.)

    Ordo is one sequencer client, "Ordo", made at the first look at the ports
    and kept until the program ends. The lists are the ports of the
    other clients (not the system client's) that a program may write to
    (outputs) and read from (inputs), by their port names ("Mira Pro MIDI 1"),
    in the sequencer's order; each look asks the sequencer again, so a unit
    plugged in meanwhile is seen. Without the sequencer (no /dev/snd/seq) the
    lists are empty and nothing opens.

    An output sends each message as one event straight to the unit's port, a
    System Exclusive message whole. A unit that reads slowly has no room for
    it at times: the send waits until the unit's queue can take the event
    (writing into a full queue would make the sequencer throw away what
    waits there), up to MidiOutputPort::sendTimeoutMs, and then fails: no
    message is dropped. Once the unit's port has gone (the sequencer
    announces it, or refuses an event for it), every send fails and
    isConnected() is false.

    An input subscribes to the unit's port. One thread of the layer reads
    what the sequencer delivers to Ordo's client: it puts the pieces of a
    message (System Exclusive comes in several events) together, hands whole
    messages to the input's callback, and calls inputPortClosed() when the
    unit's port goes (or someone else cuts the input off from it).

    Threads as in MidiPorts.h.
*/
#if JUCE_LINUX && ORDO_WITH_ALSA
#define ORDO_HAS_ALSA_MIDI_PORTS 1
#else
#define ORDO_HAS_ALSA_MIDI_PORTS 0
#endif

namespace ordo
{
#if ORDO_HAS_ALSA_MIDI_PORTS

class AlsaMidiPortSystem final : public MidiPortSystem
{
public:
    juce::StringArray getOutputNames() override;
    juce::StringArray getInputNames() override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;
    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override;

    using MidiPortSystem::openInput;
    using MidiPortSystem::openOutput;
};

#endif
} // namespace ordo

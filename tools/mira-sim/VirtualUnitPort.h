#pragma once

#include "UnitPort.h"

#include "platform/VirtualMidiPorts.h"

/*  The unit's port as a virtual port (platform/VirtualMidiPorts.h), mira-sim's
    default: a socket file in the virtual-ports folder, heard by every program
    that opened it. Available where virtual ports are.
*/
#if ORDO_HAS_VIRTUAL_MIDI_PORTS

class VirtualUnitPortTransport final : public UnitPortTransport
{
public:
    std::unique_ptr<UnitPort>
    publish (const juce::String& name, UnitPort::Listener& listener, juce::String& error) override;
};

#endif

#include "MidiPorts.h"

#include "AlsaMidiPorts.h"
#include "CombinedMidiPortSystem.h"
#include "OsMidiPorts.h"
#include "VirtualMidiPorts.h"

namespace ordo
{
std::unique_ptr<MidiOutputPort> MidiPortSystem::openOutput (const juce::String& name)
{
    const auto index = getOutputNames().indexOf (name);
    return index >= 0 ? openOutput (index) : nullptr;
}

std::unique_ptr<MidiInputPort> MidiPortSystem::openInput (const juce::String& name, MidiInputPortCallback& callback)
{
    const auto index = getInputNames().indexOf (name);
    return index >= 0 ? openInput (index, callback) : nullptr;
}

namespace
{
MidiPortSystem*& replacementSystem()
{
    static MidiPortSystem* replacement = nullptr;
    return replacement;
}
} // namespace

MidiPortSystem& midiPorts()
{
    if (auto* replacement = replacementSystem())
        return *replacement;

#if ORDO_HAS_ALSA_MIDI_PORTS
    static AlsaMidiPortSystem os;
#else
    static OsMidiPortSystem os;
#endif
#if ORDO_HAS_VIRTUAL_MIDI_PORTS
    static VirtualMidiPortSystem virtualPorts;
    static CombinedMidiPortSystem system ({ &os, &virtualPorts });
#else
    static CombinedMidiPortSystem system ({ &os });
#endif
    return system;
}

ScopedMidiPortSystem::ScopedMidiPortSystem (MidiPortSystem& replacement)
    : previous (replacementSystem())
{
    replacementSystem() = &replacement;
}

ScopedMidiPortSystem::~ScopedMidiPortSystem()
{
    replacementSystem() = previous;
}
} // namespace ordo

#include "MidiPorts.h"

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
/** The operating system's ports, then the virtual ones. */
class CombinedMidiPortSystem final : public MidiPortSystem
{
public:
    juce::StringArray getOutputNames() override
    {
        auto names = os.getOutputNames();
#if ORDO_HAS_VIRTUAL_MIDI_PORTS
        names.addArray (virtualPorts.getOutputNames());
#endif
        return names;
    }

    juce::StringArray getInputNames() override
    {
        auto names = os.getInputNames();
#if ORDO_HAS_VIRTUAL_MIDI_PORTS
        names.addArray (virtualPorts.getInputNames());
#endif
        return names;
    }

    std::unique_ptr<MidiOutputPort> openOutput (int index) override
    {
        const auto numOsPorts = os.getOutputNames().size();

        if (index < numOsPorts)
            return os.openOutput (index);

#if ORDO_HAS_VIRTUAL_MIDI_PORTS
        return virtualPorts.openOutput (index - numOsPorts);
#else
        return nullptr;
#endif
    }

    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override
    {
        const auto numOsPorts = os.getInputNames().size();

        if (index < numOsPorts)
            return os.openInput (index, callback);

#if ORDO_HAS_VIRTUAL_MIDI_PORTS
        return virtualPorts.openInput (index - numOsPorts, callback);
#else
        return nullptr;
#endif
    }

    using MidiPortSystem::openInput;
    using MidiPortSystem::openOutput;

private:
    OsMidiPortSystem os;
#if ORDO_HAS_VIRTUAL_MIDI_PORTS
    VirtualMidiPortSystem virtualPorts;
#endif
};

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

    static CombinedMidiPortSystem system;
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

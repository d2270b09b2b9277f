#pragma once

#include "MidiPorts.h"

/*  The operating system's MIDI ports, through JUCE's MIDI device layer (ALSA
    on Linux, CoreMIDI, WinMM). Input messages arrive on JUCE's MIDI thread.
*/
namespace ordo
{
class OsMidiPortSystem final : public MidiPortSystem
{
public:
    juce::StringArray getOutputNames() override;
    juce::StringArray getInputNames() override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;
    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override;

    using MidiPortSystem::openInput;
    using MidiPortSystem::openOutput;

    /** False on a Linux system without the ALSA sequencer (no sound support in
        its kernel): asking ALSA there gives nothing but an error line on
        standard error at every call, so the ports are not asked for at all.
    */
    static bool isAvailable();
};
} // namespace ordo

#pragma once

#include "MidiPorts.h"

#include <vector>

/*  Several port systems listed as one: the ports of the first, then those of
    the next, and so on (the OS ports, then the virtual ones).

    Two devices of one kind show the same port name (two identical units, or
    a simulated unit beside a real one). The combined list tells them apart:
    the first keeps its name, a later one is listed as "NAME (2)", "NAME (3)",
    skipping any number that another port of the list has as its own name,
    and each opens by the name it is listed as. An opened port reports that
    name too, so every message about it says which one it was. Ports are
    numbered in the order their systems list them; inputs and outputs of the
    same devices come in the same order, so a unit's input and output get the
    same number.

    Called as MidiPortSystem says; the systems it combines must outlive it.
*/
namespace ordo
{
class CombinedMidiPortSystem final : public MidiPortSystem
{
public:
    explicit CombinedMidiPortSystem (std::vector<MidiPortSystem*> systemsInOrder);

    juce::StringArray getOutputNames() override;
    juce::StringArray getInputNames() override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;
    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override;

    using MidiPortSystem::openInput;
    using MidiPortSystem::openOutput;

private:
    std::vector<MidiPortSystem*> systems;
};

/** The names of a list, each made distinct from the ones before it as above:
    {"A", "A", "A (2)"} becomes {"A", "A (3)", "A (2)"}.
*/
juce::StringArray distinctPortNames (const juce::StringArray& names);

/** The name a listed port has on its device: without the " (N)" (N from 2,
    plain decimal) that tells a later port of the same name apart. The product
    rules read this name. A device whose own name ends that way is read
    without it too; no product's name does.
*/
juce::String portNameWithoutNumber (const juce::String& listedName);
} // namespace ordo

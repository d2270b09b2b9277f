#include "model/MiraProX.h"
#include "platform/CombinedMidiPortSystem.h"
#include "support/FakeMidiPorts.h"
#include "upgrader/LoaderProtocol.h"
#include "upgrader/ProductId.h"

#include <gtest/gtest.h>

/*  The port lists of the OS and of the virtual ports combined: two devices
    of one name are told apart, each reachable by its listed name, and the
    product rules read that name as the device's own.
*/
namespace
{
juce::String joined (const juce::StringArray& names)
{
    return names.joinIntoString (" | ");
}

class Recorder final : public ordo::MidiInputPortCallback
{
public:
    void handleIncomingMidiMessage (ordo::MidiInputPort& source, const juce::MidiMessage&) override
    {
        heardFrom.add (source.getName());
    }

    void inputPortClosed (ordo::MidiInputPort& source) override { closed.add (source.getName()); }

    juce::StringArray heardFrom;
    juce::StringArray closed;
};
} // namespace

TEST (CombinedMidiPorts, SameNamesAreNumberedInListOrder)
{
    const struct
    {
        juce::StringArray names;
        const char* expected;
    } cases[] = {
        { {}, "" },
        { { "Mira Pro MIDI 1", "Midi Through Port-0" }, "Mira Pro MIDI 1 | Midi Through Port-0" },
        { { "Mira Pro MIDI 1", "Mira Pro MIDI 1", "Mira Pro MIDI 1" },
          "Mira Pro MIDI 1 | Mira Pro MIDI 1 (2) | Mira Pro MIDI 1 (3)" },
        { { "A", "B", "A", "B" }, "A | B | A (2) | B (2)" },
        // A device of its own named "A (2)" keeps its name; the second "A"
        // takes the next free number, before or after it in the list.
        { { "A", "A", "A (2)" }, "A | A (3) | A (2)" },
        { { "A (2)", "A", "A" }, "A (2) | A | A (3)" },
        // The names are told apart exactly as they are opened: by case.
        { { "Mira Pro", "mira pro" }, "Mira Pro | mira pro" },
    };

    for (const auto& testCase : cases)
        EXPECT_EQ (joined (ordo::distinctPortNames (testCase.names)), testCase.expected) << joined (testCase.names);
}

TEST (CombinedMidiPorts, TheNumberIsReadOffOnlyWhenItIsOne)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Mira Pro MIDI 1 (2)", "Mira Pro MIDI 1" },
        { "Mira Pro MIDI 1 (12)", "Mira Pro MIDI 1" },
        { "Mira Pro MIDI 1", "Mira Pro MIDI 1" },
        { "Mira Pro (1)", "Mira Pro (1)" }, // the first is never numbered
        { "Mira Pro (0)", "Mira Pro (0)" },
        { "Mira Pro (02)", "Mira Pro (02)" },
        { "Mira Pro (x)", "Mira Pro (x)" },
        { "Mira Pro ()", "Mira Pro ()" },
        { "Mira Pro(2)", "Mira Pro(2)" },
        { "Tonda 4S (RZ-III)", "Tonda 4S (RZ-III)" },
        { " (2)", "" },
    };

    for (const auto& [listed, own] : cases)
        EXPECT_EQ (ordo::portNameWithoutNumber (listed), own) << listed;
}

TEST (CombinedMidiPorts, ProductRulesReadTheNameWithoutTheNumber)
{
    EXPECT_EQ (varo::productIdFromPortName ("Mira Pro MIDI 1 (2)").getId(), 79);
    EXPECT_EQ (varo::productIdFromPortName ("Mira Ex (3)").getId(), 89);
    EXPECT_EQ (varo::productIdFromPortName ("Tonda 4S (RZ-III) (2)").getId(), 134);
    EXPECT_EQ (varo::productIdFromPortName ("Some Keyboard (2)").getId(), varo::unrecognisedProductId);
    EXPECT_TRUE (isUnitPortName ("Mira Pro MIDI 1 (2)"));
    EXPECT_TRUE (isUnitPortName ("varo midi 2 (2)"));
    EXPECT_FALSE (isUnitPortName ("Midi Through Port-0 (2)"));
    EXPECT_TRUE (varo::isUpgradeModePort ("Varo firmware upgrade (2)"));
    EXPECT_FALSE (varo::isUpgradeModePort ("Mira Pro (2)"));
}

TEST (CombinedMidiPorts, EachOfTwoSameNamedPortsOpensByItsListedName)
{
    ordo::testing::FakeMidiPortSystem os, virtualPorts;
    os.addPort ("Mira Pro");
    os.addPort ("Mira Pro");
    virtualPorts.addPort ("Mira Pro");
    os.opensInputs = virtualPorts.opensInputs = true;
    ordo::CombinedMidiPortSystem combined ({ &os, &virtualPorts });

    EXPECT_EQ (joined (combined.getOutputNames()), "Mira Pro | Mira Pro (2) | Mira Pro (3)");
    EXPECT_EQ (joined (combined.getInputNames()), "Mira Pro | Mira Pro (2) | Mira Pro (3)");

    // Each output reaches its own device and reports the name it was listed
    // by, so that a failure says which unit it was.
    for (const auto* name : { "Mira Pro (3)", "Mira Pro (2)", "Mira Pro" })
    {
        const auto port = combined.openOutput (juce::String (name));
        ASSERT_NE (port, nullptr) << name;
        EXPECT_EQ (port->getName(), name);
        EXPECT_TRUE (port->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127)));
    }

    EXPECT_EQ (virtualPorts.sent.size(), 1u);
    EXPECT_EQ (os.sent.size(), 2u);
    EXPECT_EQ (os.openAttempts, 2);
    EXPECT_EQ (combined.openOutput (3), nullptr);
    EXPECT_EQ (combined.openOutput ("Mira Pro (4)"), nullptr);

    // An input delivers, and closes, as the port it was listed as.
    Recorder recorder;
    const auto input = combined.openInput ("Mira Pro (3)", recorder);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getName(), "Mira Pro (3)");
    input->start();
    EXPECT_EQ (virtualPorts.deliver ("Mira Pro", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127)), 1);
    EXPECT_EQ (os.deliver ("Mira Pro", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127)), 0);
    virtualPorts.closeInputs ("Mira Pro");
    EXPECT_EQ (joined (recorder.heardFrom), "Mira Pro (3)");
    EXPECT_EQ (joined (recorder.closed), "Mira Pro (3)");
}

/*
 * Gives the mapping commands their inputs: a mode from its key, a mapping from a mode or a file,
 * and the unit's port and device id. Mode keys are both listed and parsed through modeKeyText, so
 * the keys shown in help and errors are the ones accepted. Bad input ends the command here, so a
 * returned mapping or model is ready to use.
 */
#include "MappingChoice.h"

#include "tools/ordo/CommandFailure.h"
#include "tools/ordo/ShownText.h"

#include "model/MappingDocument.h"
#include "model/MappingFile.h"
#include "platform/MidiPorts.h"

namespace ordo::cli
{
namespace
{
/** The device id travels in two 7-bit bytes of the mode-select message. */
constexpr int largestDeviceId = 16383;

/** Why a command that talks to the unit found no port to talk to. */
const char* const noUnitFound = "No device selected: no MiraPro or MiraEx port was found. Connect the unit, or name "
                                "its port with --port NAME ('ordo ports' lists the MIDI ports)";
} // namespace

juce::String editableModeKeys()
{
    juce::StringArray keys;
    for (int mode = 0; mode < numEditableModes; ++mode)
        keys.add (modeKeyText (mode));
    return keys.joinIntoString (", ");
}

int parseEditableMode (const juce::String& key)
{
    // Only exact key texts count here: parseModeKey would quietly read a typo
    // as "mackie".
    for (int mode = 0; mode < numEditableModes; ++mode)
        if (modeKeyText (mode) == key)
            return mode;

    // usageError does not return, which is why no value follows it.
    usageError ("unknown mode '" + shown (key) + "': the modes are " + editableModeKeys());
}

juce::ValueTree factoryMappingOf (int mode)
{
    juce::ValueTree wanted;

    // The loop must not stop at the wanted mode: createMapping also affects the shared message
    // tables, so it has to run for each mode, in order. For mode 1 the maps of 0, 2 and 3 are
    // built too and then dropped.
    for (int m = 0; m < numEditableModes; ++m)
    {
        auto map = createMapping (m);
        if (m == mode)
            wanted = map;
    }

    return wanted;
}

std::unique_ptr<MiraProX::Impl> modelFor (const OptionParser& options, const juce::String& command)
{
    if (options.has ("--mode") && options.has ("--file"))
        usageError ("'" + command + "' takes --mode or --file, not both");

    auto model = std::make_unique<MiraProX::Impl>();

    if (options.has ("--file"))
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.option ("--file"));
        const auto loaded = model->loadMapping (file);

        if (loaded.failed())
            jobFailed (shownMessage (loaded) + ": " + shownPath (file));
    }
    else
    {
        // The default goes through the same parser as a typed key, so leaving out --mode equals
        // giving the mackie key.
        model->setCurrentMode (parseEditableMode (options.option ("--mode", modeKeyText (modeMackie))));
    }

    return model;
}

juce::ValueTree mappingOfFile (const juce::String& path)
{
    juce::ValueTree map;
    const auto result = readMappingFile (juce::File::getCurrentWorkingDirectory().getChildFile (path), map);

    if (result.failed())
        jobFailed (shownPath (path) + ": " + shownMessage (result));

    return map;
}

juce::String unitPort (const OptionParser& options)
{
    const auto portName = options.has ("--port") ? options.option ("--port") : findDefaultDevice();

    // Only a failed search ends the command here. A name given with --port is returned unchecked,
    // even when empty, so the caller has to find out whether such a port exists.
    if (portName.isEmpty() && ! options.has ("--port"))
        jobFailed (noUnitFound);

    return portName;
}

int deviceIdOption (const OptionParser& options)
{
    return options.number ("--device-id", "the device id", 0, largestDeviceId, 79);
}
} // namespace ordo::cli

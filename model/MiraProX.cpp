#include "MiraProX.h"

#include "MappingFile.h"
#include "MappingTransfer.h"
#include "platform/MidiPorts.h"
#include "upgrader/ProductId.h"

juce::String selectedDeviceName;

namespace
{
juce::File& settingsRootOverride()
{
    static juce::File root;
    return root;
}

//==============================================================================
// Checks of a mapping read from a file. The stream that programs the unit is
// positional, so a file must hold every control once, each of the kind its id
// implies, with values the unit can take; anything else would shift or spoil
// every later control on the unit.

const juce::String loadFailure ("Could not load mapping data");

juce::Result refuse (const juce::String& problem)
{
    return juce::Result::fail (loadFailure + ": " + problem);
}

/** The attribute as an integer, when it is one (digits only). */
std::optional<int> integerOf (const juce::ValueTree& control, const juce::Identifier& property)
{
    const auto text = control[property].toString();

    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return std::nullopt;

    return text.getIntValue();
}

juce::String quoted (const juce::var& value)
{
    return "\"" + value.toString() + "\"";
}

juce::Result checkLoadedMapping (const juce::ValueTree& loaded)
{
    const auto modeText = loaded[MappingIds::mode].toString();
    const auto mode = parseModeKey (modeText);

    // A missing or unknown mode text reads as "mackie"; a mode the unit has no
    // tables for is refused.
    if (mode >= numEditableModes)
        return refuse ("the file is for the mode " + quoted (modeText) + " (" + modeDisplayName (mode) +
                       "), which the editor cannot send to the unit");

    const auto controls = loaded.getChildWithName (MappingIds::controls);

    if (controls.getNumChildren() != numControls)
        return refuse ("the file holds " + juce::String (controls.getNumChildren()) +
                       " controls, but a mapping has all " + juce::String (numControls));

    bool seen[numControls] {};

    for (int position = 0; position < controls.getNumChildren(); ++position)
    {
        const auto control = controls.getChild (position);

        if (! control.hasType (MappingIds::control))
            return refuse ("the entry at position " + juce::String (position + 1) + " is a \"" +
                           control.getType().toString() + "\", not a control");

        const auto id = integerOf (control, MappingIds::id);

        if (! id.has_value() || indexOfControl (*id) < 0)
            return refuse ("the control at position " + juce::String (position + 1) + " has the id " +
                           quoted (control[MappingIds::id]) + " (ids are 1 to 108)");

        const auto name = "control " + juce::String (*id);

        if (seen[indexOfControl (*id)])
            return refuse (name + " appears more than once");

        seen[indexOfControl (*id)] = true;

        const auto expectedKind = kindKeyText (kindOfControl (*id));

        if (control[MappingIds::kind].toString() != expectedKind)
            return refuse (name + " has the kind " + quoted (control[MappingIds::kind]) + ", but it is a " +
                           expectedKind);

        const auto type = control[MappingIds::type].toString();

        if (type.isNotEmpty() && type != "note" && type != "cc" && type != "pitch")
            return refuse (name + " has the type " + quoted (type) + " (types are note, cc, pitch or empty)");

        const auto channel = integerOf (control, MappingIds::chan);

        if (! channel.has_value() || *channel < 1 || *channel > 16)
            return refuse (name + " has the channel " + quoted (control[MappingIds::chan]) + " (channels are 1 to 16)");

        const auto value = integerOf (control, MappingIds::value);

        if (! value.has_value() || *value > 127)
            return refuse (name + " has the value " + quoted (control[MappingIds::value]) + " (values are 0 to 127)");
    }

    return juce::Result::ok();
}

/** Makes the user message table match a user-defined mapping. */
void rewriteUserTable (const juce::ValueTree& map)
{
    for (int id = 1; id <= numControls; ++id)
    {
        auto& record = userMessageTable[(size_t) indexOfControl (id)];
        const auto control = findControl (map, id);

        const auto code = typeCodeOf (parseMidiTypeKey (control[MappingIds::type].toString()));
        const auto channel = control.hasProperty (MappingIds::chan) ? static_cast<int> (control[MappingIds::chan]) : 1;
        const auto number = static_cast<int> (control[MappingIds::value]);

        record.typeCode = (std::uint8_t) code;
        record.status = (std::uint8_t) ((record.status & 0x0F) | (code << 4));
        record.status = (std::uint8_t) ((record.status & 0xF0) | ((channel - 1) & 0x0F));
        record.number = (std::uint8_t) (number & 0xFF);
    }
}
} // namespace

//==============================================================================
void setSettingsRootOverride (const juce::File& root)
{
    settingsRootOverride() = root;
}

juce::PropertiesFile::Options MiraProX::Impl::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "MiraProX";
    options.folderName = "VaroProAudio/MiraProX";
    options.filenameSuffix = ".conf";
    options.commonToAllUsers = true;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    options.millisecondsBeforeSaving = 3000;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;

    // An absolute folder name replaces the system's folder (tests only).
    if (settingsRootOverride() != juce::File())
        options.folderName = settingsRootOverride().getChildFile (options.folderName).getFullPathName();

    return options;
}

MiraProX::Impl::Impl()
{
    properties.setStorageParameters (settingsOptions());
    createDefaultModes();
    deviceId = 176;
    currentMode = modeMackie;
}

MiraProX::Impl::~Impl() = default;

juce::ValueTree MiraProX::Impl::getModeMap (int mode) const
{
    return modes.getChildWithProperty (MappingIds::mode, modeKeyText (mode));
}

void MiraProX::Impl::setCurrentMode (int mode)
{
    currentMode = static_cast<eControlMode> (mode);
    currentMap = getModeMap (mode);
    modes.setProperty (MappingIds::current, modeKeyText (currentMode), nullptr);
}

void MiraProX::Impl::createDefaultModes()
{
    if (modes.getNumChildren() > 0)
        return;

    for (int mode = 0; mode < numEditableModes; ++mode)
        modes.appendChild (createMapping (mode), nullptr);

    setCurrentMode (modeMackie);
}

void MiraProX::Impl::saveModes()
{
    if (auto* settings = properties.getCommonSettings (true))
        if (const auto xml = modes.createXml())
            settings->setValue ("modes", xml.get());
}

juce::File MiraProX::Impl::getSettingsFile() const
{
    return settingsOptions().getDefaultFile();
}

juce::Result MiraProX::Impl::sendMapping()
{
    const auto map = currentMap;

    if (deviceName.isEmpty())
        return juce::Result::fail ("No device selected");

    auto& ports = ordo::midiPorts();
    const auto index = ports.getOutputNames().indexOf (deviceName);

    if (index < 0)
        return juce::Result::fail (deviceName + ": device does not exist");

    MappingStream stream;
    const auto built = buildMappingStream (map, deviceId, stream);

    if (built.failed())
        return built;

    const auto port = ports.openOutput (index);

    if (port == nullptr)
        return juce::Result::fail (deviceName + ": could not open device");

    return sendMappingStream (stream, *port);
}

juce::Result MiraProX::Impl::saveMapping (const juce::File& file)
{
    return writeMappingFile (currentMap, file);
}

juce::Result MiraProX::Impl::loadMapping (const juce::File& file)
{
    const auto xml = juce::XmlDocument::parse (file);

    if (xml == nullptr)
        return juce::Result::fail (loadFailure);

    auto loaded = juce::ValueTree::fromXml (*xml);
    const auto checked = checkLoadedMapping (loaded);

    if (checked.failed())
        return checked;

    const auto mode = getMappingMode (loaded);

    // A file without a mode text of its own counts as a "mackie" mapping; it
    // says so from now on, or the model could not find it as that mode's
    // document again.
    if (loaded[MappingIds::mode].toString() != modeKeyText (mode))
        loaded.setProperty (MappingIds::mode, modeKeyText (mode), nullptr);

    const auto index = modes.indexOf (getModeMap (mode));

    if (index >= 0)
    {
        modes.removeChild (index, nullptr);
        modes.addChild (loaded, index, nullptr);
    }
    else
    {
        modes.appendChild (loaded, nullptr);
    }

    setCurrentMode (mode);

    if (mode == modeUserDefined)
        rewriteUserTable (loaded);

    return juce::Result::ok();
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (MiraProX)

MiraProX::MiraProX()
    : pimpl (std::make_unique<Impl>())
{
}

MiraProX::~MiraProX()
{
    pimpl->saveModes();
    pimpl = nullptr; // closing the settings store writes the file
    clearSingletonInstance();
}

juce::ValueTree MiraProX::getCurrentMap() const
{
    return pimpl->getCurrentMap();
}

void MiraProX::setCurrentMode (int mode)
{
    pimpl->setCurrentMode (mode);
}

eControlMode MiraProX::getCurrentMode() const
{
    return pimpl->getCurrentMode();
}

void MiraProX::setDeviceName (const juce::String& name)
{
    pimpl->setDeviceName (name);
}

void MiraProX::setDeviceId (int id)
{
    pimpl->setDeviceId (id);
}

int MiraProX::getDeviceId() const
{
    return pimpl->getDeviceId();
}

juce::Result MiraProX::sendMapping()
{
    return pimpl->sendMapping();
}

juce::Result MiraProX::saveMapping (const juce::File& file)
{
    return pimpl->saveMapping (file);
}

juce::Result MiraProX::loadMapping (const juce::File& file)
{
    return pimpl->loadMapping (file);
}

//==============================================================================
bool isUnitPortName (const juce::String& name)
{
    if (name.contains ("Mira"))
        return true;

    return name.contains ("varo") && name.contains ("midi");
}

juce::StringArray listUnitPorts()
{
    auto names = ordo::midiPorts().getOutputNames();
    names.removeDuplicates (false);
    names.removeEmptyStrings();

    juce::StringArray unitPorts;
    for (const auto& name : names)
        if (isUnitPortName (name))
            unitPorts.add (name);

    return unitPorts;
}

juce::String findDefaultDevice()
{
    for (const auto& name : listUnitPorts())
    {
        const auto id = varo::productIdFromPortName (name).getId();

        if (id == 79 || id == 89)
            return name;
    }

    return {};
}

int tableNumberOf (int id) noexcept
{
    const auto* model = MiraProX::getInstanceWithoutCreating();
    const auto mode = model != nullptr ? model->getCurrentMode() : modeMackie;

    if (! juce::isPositiveAndBelow ((int) mode, numEditableModes) || indexOfControl (id) < 0)
        return 0;

    return tableNumberOf (mode, id);
}

#include "MiraProX.h"

#include "MappingFile.h"
#include "MappingTransfer.h"
#include "SavedModes.h"
#include "io/PlainDecimal.h"
#include "io/SettingsFileCheck.h"
#include "io/SettingsFileWriter.h"
#include "platform/CombinedMidiPortSystem.h"
#include "platform/MidiPorts.h"
#include "upgrader/ProductId.h"

#include <iostream>
#include <utility>

juce::String selectedDeviceName;

namespace
{
juce::File& settingsRootOverride()
{
    static juce::File root;
    return root;
}

/** What the look at the settings files found. */
struct SettingsFilesChecked
{
    bool mayBeOpened = true;   // false when a file is to be left alone: then neither may be opened
    juce::StringArray moved;   // what was wrong with the files moved aside
    juce::String leftAloneWhy; // what was wrong with the file left alone
};

/** Checks the settings files before the framework opens them: it opens the
    user's and the shared one together (under a test's root they are one
    file), and would block for ever on a FIFO, or write over a file it could
    not read.
*/
SettingsFilesChecked checkSettingsFiles (juce::PropertiesFile::Options options)
{
    juce::Array<juce::File> files;

    for (const auto shared : { true, false })
    {
        options.commonToAllUsers = shared;
        files.addIfNotAlreadyThere (options.getDefaultFile());
    }

    SettingsFilesChecked checked;

    for (const auto& file : files)
    {
        ordo::SettingsFileCheck check (file, { "modes" });
        const auto verdict = check.run();

        if (verdict == ordo::SettingsFileCheck::Verdict::leftAlone)
        {
            checked.mayBeOpened = false;
            checked.leftAloneWhy = check.getMessage();
            break;
        }

        if (verdict == ordo::SettingsFileCheck::Verdict::movedAside)
            checked.moved.add (check.getMessage());
    }

    return checked;
}

/** Makes the user message table say what a user-defined mapping says. The
    mapping has been read by readMappingFile(): all 108 controls, numbers as
    numbers, every type one the control can send.
*/
void rewriteUserTable (const juce::ValueTree& map)
{
    for (int id = 1; id <= numControls; ++id)
    {
        const auto control = findControl (map, id);
        const auto code = typeCodeOf (parseMidiTypeKey (control[MappingIds::type].toString()));
        const auto channel = static_cast<int> (control[MappingIds::chan]);
        const auto number = static_cast<int> (control[MappingIds::value]);

        userMessageTable[(size_t) indexOfControl (id)] = { (std::uint8_t) code,
                                                           (std::uint8_t) ((code << 4) | ((channel - 1) & 0x0F)),
                                                           (std::uint8_t) (number & 0x7F) };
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
    // Never by the framework's own timer: the model writes the file itself,
    // whole, soon after a change (ModesAutosave), and a start writes nothing.
    options.millisecondsBeforeSaving = -1;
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

juce::Result MiraProX::Impl::restoreModes()
{
    const auto notRestored = [] (const juce::String& why)
    {
        const auto message = "The mappings of the last run could not be restored: " + why +
                             ". The editor starts with the factory mappings.";
        std::cerr << "ordo: " << message << std::endl;
        return juce::Result::fail (message);
    };

    // The same look at the files as at the end of a run: one that cannot be
    // read is moved aside before the framework reads it, one that is no
    // regular file is left alone (and, as then, not written either).
    const auto checked = checkSettingsFiles (settingsOptions());

    if (! checked.mayBeOpened)
        return notRestored (checked.leftAloneWhy);

    if (! checked.moved.isEmpty())
        return notRestored (checked.moved.joinIntoString ("; "));

    // The file the end of the last run wrote.
    auto* settings = modesStore();

    if (settings != nullptr)
    {
        // Written by this program as a plain number; anything else is 100 %.
        const auto zoom = settings->getValue ("zoom").trim();
        zoomPercent = smallestZoom;

        const auto percent = ordo::readPlainDecimal (zoom, largestZoom, ordo::LeadingZeros::refused);

        if (percent.has_value() && nearestZoom (*percent) == *percent)
            zoomPercent = *percent;
    }

    if (settings == nullptr || ! settings->containsKey ("modes"))
        return juce::Result::ok();

    juce::ValueTree restored;
    const auto xml = settings->getXmlValue ("modes");
    const auto read =
        xml != nullptr ? readSavedModes (*xml, restored) : juce::Result::fail ("the saved modes are not XML");

    if (read.wasOk())
    {
        modes = restored;
        setCurrentMode (parseModeKey (restored[MappingIds::current].toString()));
        followUserMapping();
        return juce::Result::ok();
    }

    // Kept for the user to look at, and never written over: the store lets
    // go of it before it is moved, so that this run writes a new file.
    const auto file = settings->getFile();
    const auto why = "the settings file " + file.getFullPathName() + " holds mappings the editor cannot use (" +
                     read.getErrorMessage() + ")";
    properties.closeFiles();
    juce::File aside;

    if (const auto moved = ordo::SettingsFileCheck::moveAside (file, aside); moved.failed())
    {
        modesMayBeSaved = false;
        return notRestored (why + "; it could not be moved to " +
                            ordo::SettingsFileCheck::asideNamesFor (file).getFirst().getFullPathName() + " (" +
                            moved.getErrorMessage() +
                            "), so it was left alone and this run's settings will not be saved");
    }

    return notRestored (why + "; it was moved to " + aside.getFullPathName());
}

juce::Result MiraProX::Impl::saveModes()
{
    if (! modesMayBeSaved)
        return juce::Result::fail ("the settings file that could not be restored is in the way");

    const auto checked = checkSettingsFiles (settingsOptions());

    for (const auto& why : checked.moved)
        std::cerr << "ordo: " << why << std::endl;

    if (! checked.mayBeOpened)
    {
        std::cerr << "ordo: " << checked.leftAloneWhy << std::endl;
        return juce::Result::fail (checked.leftAloneWhy);
    }

    auto* settings = modesStore();
    const auto xml = modes.createXml();

    if (settings == nullptr || xml == nullptr)
        return juce::Result::fail ("the settings could not be stored");

    settings->setValue ("modes", xml.get());
    settings->setValue ("zoom", zoomPercent);

    // The framework's own save would write the new file and then move it
    // over the old one without waiting for the disk, and over a link.
    const auto written = ordo::writeSettingsFile (settings->getFile(), settings->getAllProperties());

    if (written.failed())
    {
        std::cerr << "ordo: " << written.getErrorMessage() << std::endl;
        return written;
    }

    settings->setNeedsToBeSaved (false);
    return juce::Result::ok();
}

int MiraProX::Impl::nearestZoom (int percent) noexcept
{
    const auto limited = juce::jlimit (smallestZoom, largestZoom, percent);
    return smallestZoom + (limited - smallestZoom + zoomStep / 2) / zoomStep * zoomStep;
}

juce::PropertiesFile* MiraProX::Impl::modesStore()
{
    auto* shared = properties.getCommonSettings (false);

    // A save replaces the file from its folder (a new file renamed over the
    // old one), so the folder's rights are what decide, as when the framework
    // tries.
    if (shared != nullptr && shared->getFile().getParentDirectory().hasWriteAccess())
        return shared;

    return properties.getUserSettings();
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

void MiraProX::Impl::resetCurrentMapping()
{
    applyFactoryMessages (currentMap);
}

juce::Result MiraProX::Impl::saveMapping (const juce::File& file)
{
    return writeMappingFile (currentMap, file);
}

juce::Result MiraProX::Impl::loadMapping (const juce::File& file)
{
    juce::ValueTree loaded;
    const auto read = readMappingFile (file, loaded);

    if (read.failed())
        return read;

    replaceModeMap (loaded);
    setCurrentMode (getMappingMode (loaded));
    return juce::Result::ok();
}

void MiraProX::Impl::replaceModeMap (const juce::ValueTree& map)
{
    const auto mode = getMappingMode (map);
    const auto index = modes.indexOf (getModeMap (mode));

    if (index >= 0)
    {
        modes.removeChild (index, nullptr);
        modes.addChild (map, index, nullptr);
    }
    else
    {
        modes.appendChild (map, nullptr);
    }

    if (mode == getCurrentMode())
        currentMap = map;

    if (mode == modeUserDefined)
        rewriteUserTable (map);
}

void MiraProX::Impl::followUserMapping()
{
    rewriteUserTable (getModeMap (modeUserDefined));
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (MiraProX)

MiraProX::MiraProX()
    : MiraProX (true)
{
}

MiraProX::MiraProX (bool keeps)
    : keepsSettings (keeps)
    , pimpl (std::make_unique<Impl>())
{
    if (! keepsSettings)
        return;

    // Each run goes on from where the last one ended.
    if (const auto restored = pimpl->restoreModes(); restored.failed())
        restoreProblem = restored.getErrorMessage();

    // From here on, what the user changes reaches the disk within a moment.
    // Without a message loop (a tool or a fuzzer driving the model) nothing
    // would deliver the wait's end; the end of the run saves then.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        autosave = std::make_unique<ModesAutosave> (pimpl->getModesToWatch(), [this] { pimpl->saveModes(); });
}

void MiraProX::saveSettingsNow()
{
    if (autosave != nullptr)
        autosave->saveIfNeeded();
}

int MiraProX::getZoomPercent() const
{
    return pimpl->getZoomPercent();
}

bool MiraProX::setZoomPercent (int percent)
{
    if (Impl::nearestZoom (percent) == pimpl->getZoomPercent())
        return false;

    pimpl->setZoomPercent (percent);

    // The mappings waiting for their save go with it.
    if (! keepsSettings)
        return true;

    if (autosave != nullptr && autosave->hasUnsavedChanges())
        autosave->saveIfNeeded();
    else
        pimpl->saveModes();

    return true;
}

juce::File MiraProX::getSettingsFile() const
{
    return pimpl->getSettingsFile();
}

juce::String MiraProX::takeRestoreProblem()
{
    return std::exchange (restoreProblem, {});
}

std::unique_ptr<MiraProX> MiraProX::createWithoutSettings()
{
    return std::unique_ptr<MiraProX> (new MiraProX (false));
}

MiraProX::~MiraProX()
{
    autosave = nullptr;

    if (keepsSettings)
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

juce::ValueTree MiraProX::getModeMap (int mode) const
{
    return pimpl->getModeMap (mode);
}

juce::ValueTree MiraProX::getModes() const
{
    return pimpl->getModes();
}

void MiraProX::replaceModeMap (const juce::ValueTree& map)
{
    pimpl->replaceModeMap (map);
}

void MiraProX::followUserMapping()
{
    pimpl->followUserMapping();
}

void MiraProX::setDeviceName (const juce::String& name)
{
    pimpl->setDeviceName (name);
}

const juce::String& MiraProX::getDeviceName() const
{
    return pimpl->getDeviceName();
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

void MiraProX::resetCurrentMapping()
{
    pimpl->resetCurrentMapping();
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
bool isUnitPortName (const juce::String& listedName)
{
    // A second unit of the same kind is listed as "NAME (2)".
    const auto name = ordo::portNameWithoutNumber (listedName);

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

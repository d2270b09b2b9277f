#pragma once

#include "MappingDocument.h"
#include "ModesAutosave.h"

/*  The device model: the one object that knows the mapping documents of the
    four editable modes, which mode is current, which MIDI port leads to the
    unit and which product the unit is. The editor reads and changes the
    mapping through it; sending, saving and loading a mapping are its
    operations. It owns the settings store: when it is created it restores
    the modes that the last run left there, and it writes the modes into it
    soon after every change (ModesAutosave) and when it is destroyed at the
    end of the run, so that a run ended by a signal or a lost display keeps
    its work.

    MiraProX is a singleton that can be created only once per run; after
    deleteInstance() getInstance() gives null. All its state lives in its
    Impl, which the command-line tool and the tests also use on its own, as a
    model that writes no settings; createWithoutSettings() gives such a model
    behind this face, for what works on a MiraProX (the edit history). Message
    thread only (or a tool's main thread).
*/
class MiraProX
{
public:
    class Impl;

    /** A model of its own, beside the application's (getInstance() does not
        give it): it restores no modes and writes no settings, as an Impl on
        its own.
    */
    static std::unique_ptr<MiraProX> createWithoutSettings();

    juce::ValueTree getCurrentMap() const;
    void setCurrentMode (int mode);
    eControlMode getCurrentMode() const;

    /** The document of the mode; an invalid tree when there is none. */
    juce::ValueTree getModeMap (int mode) const;

    /** The "modes" tree: the four documents and the current mode. A copy
        shares the tree, so a listener added to it hears every change.
    */
    juce::ValueTree getModes() const;

    /** Puts the whole document in place of the one of its mode (which stays
        current or not as it was); for the user-defined mode the user table
        follows it.
    */
    void replaceModeMap (const juce::ValueTree& map);

    /** Makes the user table say what the user-defined mapping says again,
        after its controls were changed by other means than the edits.
    */
    void followUserMapping();

    void setDeviceName (const juce::String& name);
    const juce::String& getDeviceName() const;
    void setDeviceId (int id);
    int getDeviceId() const;

    /** Sends the current mapping to the unit; blocks for about half a second. */
    juce::Result sendMapping();

    /** Gives the current mode's mapping its factory messages again (the R key). */
    void resetCurrentMapping();

    /** Writes the current mapping to a mapping file. */
    juce::Result saveMapping (const juce::File& file);

    /** Reads a mapping file into the model and makes its mode current. */
    juce::Result loadMapping (const juce::File& file);

    /** Why the mappings of the last run were not restored when the model was
        created, once: the next call gives the empty text. Empty when they
        were restored or there were none.
    */
    juce::String takeRestoreProblem();

    /** Writes the settings at once when a change has not been saved yet: the
        run is about to end without the model being destroyed.
    */
    void saveSettingsNow();

    /** The user's zoom of the editor, in percent of the desktop's scale
        (Ctrl+= and Ctrl+- step it), restored from the settings file.
    */
    int getZoomPercent() const;

    /** Sets the zoom, put on the nearest step within the range; a change is
        written into the settings file at once (a zoom is one key press, not
        a burst of edits). False when the zoom was that already.
    */
    bool setZoomPercent (int percent);

    /** Where the settings file is. */
    juce::File getSettingsFile() const;

    virtual ~MiraProX();

    JUCE_DECLARE_SINGLETON (MiraProX, true)

private:
    MiraProX();
    explicit MiraProX (bool keepsSettings);

    const bool keepsSettings;
    std::unique_ptr<Impl> pimpl;
    juce::String restoreProblem;
    std::unique_ptr<ModesAutosave> autosave;

    JUCE_DECLARE_NON_COPYABLE (MiraProX)
};

//==============================================================================
class MiraProX::Impl
{
public:
    Impl();
    virtual ~Impl();

    /** The child of "modes" for the mode; an invalid tree when there is none. */
    juce::ValueTree getModeMap (int mode) const;

    /** Makes the mode and its document current and records it in "modes". */
    void setCurrentMode (int mode);

    /** Builds the four factory mappings, unless "modes" has children already. */
    void createDefaultModes();

    /** Reads back the "modes" tree that saveModes() stored at the end of the
        last run: the four documents, each checked as a loaded mapping file is,
        and the current mode; the user table follows the user-defined one.
        The zoom comes back with them; a zoom that is no step of the range
        is taken as 100 %, and costs no mapping.

        Fails, with a message for the user, when a settings file cannot be
        used: one that cannot be read, or whose modes a loaded file's checks
        refuse, is moved beside itself as "MiraProX.conf.bad"; one that is not
        a regular file is left alone. The factory mappings stay then. Nothing
        stored is not a failure.
    */
    juce::Result restoreModes();

    /** Stores the "modes" tree in the settings under the key "modes" (and
        the zoom under "zoom") and
        writes the settings file at once, whole or not at all
        (writeSettingsFile). The settings files are checked first
        (SettingsFileCheck): one that is not a regular file is left alone and
        nothing is saved; one that cannot be read is moved aside and a new one
        written. Either is told on stderr, and so is a file that could not be
        written, which the result also gives.
    */
    juce::Result saveModes();

    juce::ValueTree getCurrentMap() const { return currentMap; }
    eControlMode getCurrentMode() const { return getMappingMode (currentMap); }
    const juce::ValueTree& getModes() const noexcept { return modes; }

    /** The "modes" tree itself, for a listener to its changes (a listener
        stays with it when restoreModes() assigns it anew).
    */
    juce::ValueTree& getModesToWatch() noexcept { return modes; }

    /** The editor's zoom: 100 % to 200 %, in steps of 25. */
    static constexpr int smallestZoom = 100, largestZoom = 200, zoomStep = 25;

    /** The step of the range nearest to the percent. */
    static int nearestZoom (int percent) noexcept;

    int getZoomPercent() const noexcept { return zoomPercent; }
    void setZoomPercent (int percent) noexcept { zoomPercent = nearestZoom (percent); }

    void setDeviceName (const juce::String& name) { deviceName = name; }
    const juce::String& getDeviceName() const noexcept { return deviceName; }
    void setDeviceId (int id) { deviceId = id; }
    int getDeviceId() const noexcept { return deviceId; }

    /** Fails with "No device selected", "<name>: device does not exist" or
        "<name>: could not open device" before sending anything. The port is
        closed again on every return.
    */
    juce::Result sendMapping();

    /** Gives the current mapping its factory messages again; in the
        user-defined mode the user table with it, in no other mode.
    */
    void resetCurrentMapping();

    juce::Result saveMapping (const juce::File& file);

    /** Puts the document in place of the one of its mode (which stays current
        or not as it was); for the user-defined mode the user table follows it.
        The document must be whole, as readMappingFile() gives it.
    */
    void replaceModeMap (const juce::ValueTree& map);

    /** Makes the user table say what the user-defined mapping says again,
        after its controls were changed by other means than the edits.
    */
    void followUserMapping();

    /** Refuses a file that readMappingFile() refuses, with its message, and
        changes nothing. A file of the user-defined mode also rewrites the user
        message table, so that the table says what the document says.
    */
    juce::Result loadMapping (const juce::File& file);

    /** Where the settings file is. */
    juce::File getSettingsFile() const;

    /** The settings store options. */
    static juce::PropertiesFile::Options settingsOptions();

private:
    /** The store the modes live in: the shared file where it may be written,
        the user's otherwise. Decided from the access rights of the shared
        file's folder, so that finding it writes nothing (the framework's own
        test rewrites the whole file, and waits for the disk, at every start).
    */
    juce::PropertiesFile* modesStore();

    int deviceId = 176;
    eControlMode currentMode = modeMackie;
    juce::ApplicationProperties properties;
    juce::ValueTree modes { MappingIds::modes };
    juce::ValueTree currentMap;
    juce::String deviceName;
    int zoomPercent = smallestZoom;
    bool modesMayBeSaved = true; // false when a file that could not be restored could not be moved aside either

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

//==============================================================================
/** Keeps the settings file under this folder instead of the system's shared
    application-data folder (for tests; an invalid File goes back to the
    system's). Affects models created afterwards.
*/
void setSettingsRootOverride (const juce::File& root);

//==============================================================================
// Finding the unit's port among the MIDI outputs.

/** The name of the unit's MIDI output: chosen by the user, or found. */
extern juce::String selectedDeviceName;

/** A name that contains "Mira", or both "varo" and "midi" (case-sensitive),
    read without the " (N)" that tells a second unit of a kind apart.
*/
bool isUnitPortName (const juce::String& name);

/** The MIDI outputs that may lead to a unit, without repeats or empty names,
    in the order of the port list.
*/
juce::StringArray listUnitPorts();

/** The first of listUnitPorts() whose name is a MiraPro's or a MiraEx's; the
    empty text when there is none.
*/
juce::String findDefaultDevice();

/** The number of a control in the current mode's table (the device model's
    current mode).
*/
int tableNumberOf (int id) noexcept;

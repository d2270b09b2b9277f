/*
 * Builds mapping documents, reads them and edits their controls. A new document first gets a full
 * set of controls and then the factory messages of its mode. The reset and the three setters also
 * write to message tables shared by the whole program, so that the user table and the user-defined
 * document keep saying the same. A change to that document made by other means has to bring the
 * table up to date itself.
 */
#include "MappingDocument.h"

juce::ValueTree createMapping (int mode)
{
    juce::ValueTree map (MappingIds::map);
    initialiseControls (map);

    // Both properties exist already, so they keep the order mode, name.
    map.setProperty (MappingIds::mode, modeKeyText (mode), nullptr);
    map.setProperty (MappingIds::name, modeDisplayName (mode), nullptr);

    // Has to come last: it reads the mode back from the map and fills in controls that must
    // already exist. For the user-defined mode it also puts the shared user table back to its
    // factory state.
    applyFactoryMessages (map);
    return map;
}

// Works on a new or a used map. Controls already there are removed, so nodes held elsewhere no
// longer belong to the document. The mode, and the note on channel 1 with number 0, are starting
// values that createMapping() overwrites.
void initialiseControls (juce::ValueTree& map)
{
    map.setProperty (MappingIds::mode, modeKeyText (modeMackie), nullptr);
    map.setProperty (MappingIds::name, modeDisplayName (modeMackie), nullptr);

    auto controls = map.getOrCreateChildWithName (MappingIds::controls, nullptr);
    controls.removeAllChildren (nullptr);

    for (int i = 0; i < numControls; ++i)
    {
        // Ids count from 1 while child positions count from 0.
        const auto id = i + 1;
        juce::ValueTree control (MappingIds::control);
        control.setProperty (MappingIds::id, id, nullptr);
        control.setProperty (MappingIds::kind, kindKeyText (kindOfControl (id)), nullptr);
        control.setProperty (MappingIds::type, midiTypeKeyText (midiNote), nullptr);
        control.setProperty (MappingIds::chan, 1, nullptr);
        control.setProperty (MappingIds::value, 0, nullptr);
        controls.addChild (control, i, nullptr);
    }
}

void applyFactoryMessages (juce::ValueTree& map)
{
    const auto mode = getMappingMode (map);

    // A mode the editor cannot show has no factory tables to reset from.
    if (! juce::isPositiveAndBelow ((int) mode, numEditableModes))
        return;

    // The user table is what the unit gets for the user-defined mapping, so
    // only a reset of that mapping may touch it; resetting another mode must
    // not undo the user's edits on the unit while the document keeps them.
    if (isMackieProtocol (mode))
        mcpMessageTable = factoryMessageTable;

    if (mode == modeUserDefined)
        userMessageTable = factoryMessageTable;

    const auto numChildren = map.getChildWithName (MappingIds::controls).getNumChildren();

    for (int i = 0; i < numChildren; ++i)
    {
        auto control = getControlAt (map, i);
        const auto id = idOfControl (control);

        // A control whose id has no row in the tables keeps the message it has.
        if (indexOfControl (id) < 0)
            continue;

        control.setProperty (MappingIds::type, typeKeyTextOfCode (tableTypeCodeOf (mode, id)), nullptr);
        control.setProperty (MappingIds::chan, tableChannelOf (mode, id), nullptr);
        control.setProperty (MappingIds::value, defaultNumber (mode, id), nullptr);
    }
}

eControlMode getMappingMode (const juce::ValueTree& map)
{
    return parseModeKey (map[MappingIds::mode].toString());
}

// Gives an invalid tree when the index is out of range or the map has no controls.
juce::ValueTree getControlAt (const juce::ValueTree& map, int index)
{
    return map.getChildWithName (MappingIds::controls).getChild (index);
}

// Gives an invalid tree when no control has the id, so callers test isValid() before relying on
// the result, as messageOfControl() does.
juce::ValueTree findControl (const juce::ValueTree& map, int id)
{
    return map.getChildWithName (MappingIds::controls).getChildWithProperty (MappingIds::id, juce::var (id));
}

// A node without an id reads as 0, which is no control's id.
int idOfControl (const juce::ValueTree& control)
{
    return static_cast<int> (control[MappingIds::id]);
}

int compareById (const juce::ValueTree& a, const juce::ValueTree& b)
{
    return idOfControl (a) - idOfControl (b);
}

void groupControlsByKind (const juce::ValueTree& map,
                          juce::Array<juce::ValueTree>& buttons,
                          juce::Array<juce::ValueTree>& knobs,
                          juce::Array<juce::ValueTree>& jogWheels,
                          juce::Array<juce::ValueTree>& faders,
                          juce::Array<juce::ValueTree>& masterFaders)
{
    // Indexed by the result of parseKindKey(), so the order here must match the numbering of the
    // kinds.
    juce::Array<juce::ValueTree>* groups[numControlKinds] = { &buttons, &knobs, &jogWheels, &faders, &masterFaders };

    // Controls are added to whatever the caller's arrays already hold; nothing is cleared first.
    for (const auto& control : map.getChildWithName (MappingIds::controls))
        groups[parseKindKey (control[MappingIds::kind].toString())]->add (control);

    // juce::Array::sort() needs an object with a compareElements() member, so the plain function
    // is wrapped in one.
    struct ById
    {
        static int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) { return compareById (a, b); }
    };

    ById comparator;
    for (auto* group : groups)
        group->sort (comparator);
}

//==============================================================================
namespace
{
/** The control's record in the user table, when the control belongs to the
    user-defined mapping and has an id 1-108; the edits of other mappings
    have no table to keep in step (and the editor offers none).
*/
MessageRecord* userRecordOf (const juce::ValueTree& control)
{
    // A control sits two levels below its map. For a detached control this gives an invalid tree,
    // which fails the type test below.
    const auto map = control.getParent().getParent();
    const auto row = indexOfControl (idOfControl (control));

    if (! map.hasType (MappingIds::map) || getMappingMode (map) != modeUserDefined || row < 0)
        return nullptr;

    return &userMessageTable[(size_t) row];
}
} // namespace

// The control is passed by value but still refers to the caller's node, so the document itself
// changes. Checks come before any write: table and document are both changed, or neither is.
bool setControlMessageType (juce::ValueTree control, int typeCode)
{
    auto* record = userRecordOf (control);

    if (record == nullptr || ! kindCanSend (kindOfControl (idOfControl (control)), typeCode))
        return false;

    record->typeCode = (std::uint8_t) typeCode;
    // The type fills the upper four bits and the channel in the lower four is kept: status 0x92, a
    // note on channel 3, becomes 0xB2 for type 11.
    record->status = (std::uint8_t) (((typeCode << 4) & 0xF0) | (record->status & 0x0F));
    control.setProperty (MappingIds::type, typeKeyTextOfCode (typeCode), nullptr);
    return true;
}

bool setControlChannel (juce::ValueTree control, int channel)
{
    auto* record = userRecordOf (control);

    if (record == nullptr || channel < 1 || channel > 16)
        return false;

    // Channels 1 to 16 are stored as 0 to 15 beside the type: 0x90 with channel 16 becomes 0x9F.
    record->status = (std::uint8_t) ((record->status & 0xF0) | (channel - 1));
    control.setProperty (MappingIds::chan, channel, nullptr);
    return true;
}

bool setControlNumber (juce::ValueTree control, int number)
{
    auto* record = userRecordOf (control);

    // Accepts 0 to 127, the range of a MIDI data byte. A pitch control may be given a number too,
    // though messageOfControl() reports 0 for it.
    if (record == nullptr || ! juce::isPositiveAndBelow (number, 128))
        return false;

    record->number = (std::uint8_t) number;
    control.setProperty (MappingIds::value, number, nullptr);
    return true;
}

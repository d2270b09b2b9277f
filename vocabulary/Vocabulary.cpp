/*
 * Translates between the numbers used for modes, control kinds and MIDI types and their key texts,
 * display texts and MIDI codes, and splits control ids into a kind and a position. Most
 * translations use an index into parallel lists, so the order of those lists is part of their
 * meaning. Input that is not recognised yields a fallback instead of an error, and the fallback
 * differs between functions. The lists are not changed after they are built.
 */
#include "Vocabulary.h"

namespace
{
// The key and display lists are built once, on first use, in enumeration
// order; StringArray's operator[] gives the empty text for any index outside.
const juce::StringArray& modeKeyTexts()
{
    // The place in the list is the mode number: parseModeKey() casts it straight to eControlMode,
    // so a new key must go where its enumerator is.
    static const juce::StringArray texts { "mackie",     "logic",      "pro-tools",    "user-defined",
                                           "cubase",     "samplitude", "ableton-live", "reaper",
                                           "studio-one", "reason",     "bitwig" };
    return texts;
}

const juce::StringArray& modeDisplayNames()
{
    static const juce::StringArray texts { "MCP",        "Logic",      "HUI",          "User Defined (MCP)",
                                           "Cubase",     "Samplitude", "Ableton Live", "Reaper",
                                           "Studio One", "Reason",     "Bitwig" };
    return texts;
}

const juce::StringArray& kindKeyTexts()
{
    static const juce::StringArray texts { "button", "knob", "jog-wheel", "fader", "master-fader" };
    return texts;
}

const juce::StringArray& midiTypeKeyTexts()
{
    static const juce::StringArray texts { "note", "cc", "pitch", "program" };
    return texts;
}

// Indexed by mode, for the editable modes only; makeModeSelectMessage() sends these codes to the
// unit.
constexpr int modeCodes[numEditableModes] = { 1, 3, 6, 7 };

// The codes behind the key texts, in eMidiType order.
constexpr int midiTypeCodes[numMidiTypes] = { TypeCode::noteOn, TypeCode::controlChange, TypeCode::pitchBend,
                                              TypeCode::programChange };

// These entries run Note, CC, Program, Pitch, while midiTypeCodes has pitch before program. An
// index from one list must not be used in the other; go through the type code instead.
constexpr const char* typeChoiceLabels[numTypeChoices] = { "Note", "CC", "Program", "Pitch" };
constexpr int typeChoiceCodes[numTypeChoices] = { TypeCode::noteOn, TypeCode::controlChange, TypeCode::programChange,
                                                  TypeCode::pitchBend };

// A button may use the entries Note, CC, Program; every other kind CC, Pitch.
constexpr int buttonTypeEntries[] = { 0, 1, 2 };
constexpr int otherTypeEntries[] = { 1, 3 };

// Maps a row of a kind's type box to an entry of typeChoiceLabels: row 1 is CC for a button but
// entry 3, Pitch, for a knob. The limits 3 and 2 must match typeChoiceCount().
int typeEntryOfChoice (int kind, int itemIndex) noexcept
{
    if (kind == kindButton)
        return juce::isPositiveAndBelow (itemIndex, 3) ? buttonTypeEntries[itemIndex] : -1;

    return juce::isPositiveAndBelow (itemIndex, 2) ? otherTypeEntries[itemIndex] : -1;
}

// indexOf() gives -1 for an unknown text, which jmax turns into 0. Unknown keys therefore read as
// "mackie", "button" or "note", and the caller cannot tell them from the real first key.
int parseKey (const juce::StringArray& keys, const juce::String& text) noexcept
{
    // StringArray::indexOf is case-sensitive unless asked otherwise.
    return juce::jmax (0, keys.indexOf (text));
}
} // namespace

//==============================================================================
int protocolOf (int mode) noexcept
{
    // Every mode but modeProTools counts as Mackie, including numbers that are no mode at all.
    return mode == modeProTools ? huiProtocol : mackieProtocol;
}

bool isMackieProtocol (int mode) noexcept
{
    return protocolOf (mode) == mackieProtocol;
}

bool isHuiProtocol (int mode) noexcept
{
    return protocolOf (mode) == huiProtocol;
}

juce::String modeKeyText (int mode)
{
    return modeKeyTexts()[mode];
}

juce::String modeDisplayName (int mode)
{
    return modeDisplayNames()[mode];
}

eControlMode parseModeKey (const juce::String& text)
{
    return static_cast<eControlMode> (parseKey (modeKeyTexts(), text));
}

int modeCodeOf (int mode) noexcept
{
    return juce::isPositiveAndBelow (mode, numEditableModes) ? modeCodes[mode] : 0;
}

juce::String modeChoiceText (int mode)
{
    return juce::String (mode + 1) + ") " + modeDisplayName (mode);
}

//==============================================================================
juce::String kindKeyText (int kind)
{
    return kindKeyTexts()[kind];
}

eControlKind parseKindKey (const juce::String& text)
{
    return static_cast<eControlKind> (parseKey (kindKeyTexts(), text));
}

int indexOfControl (int id) noexcept
{
    return (id >= 1 && id <= numControls) ? id - 1 : -1;
}

// Ids outside 1-108 also come back as kindButton, so the kind does not prove an id valid;
// positionOfControl() returns -1 for those and isButtonControl() false.
eControlKind kindOfControl (int id) noexcept
{
    if (id >= 1 && id <= 90)
        return kindButton;
    if (id >= 91 && id <= 98)
        return kindKnob;
    if (id == 99)
        return kindJogWheel;
    if (id >= 100 && id <= 107)
        return kindFader;
    if (id == 108)
        return kindMasterFader;
    return kindButton;
}

// Positions restart at 0 within each kind: id 93 is knob 2 and id 107 is fader 7.
int positionOfControl (int id) noexcept
{
    if (id >= 1 && id <= 90)
        return id - 1;
    if (id >= 91 && id <= 98)
        return id - 91;
    if (id == 99)
        return 0;
    if (id >= 100 && id <= 107)
        return id - 100;
    if (id == 108)
        return 0;
    return -1;
}

bool isButtonControl (int id) noexcept
{
    return id >= 1 && id <= 90;
}
bool isKnobControl (int id) noexcept
{
    return id >= 91 && id <= 98;
}
bool isJogControl (int id) noexcept
{
    return id == 99;
}
bool isFaderControl (int id) noexcept
{
    return id >= 100 && id <= 107;
}
bool isMasterControl (int id) noexcept
{
    return id == 108;
}

//==============================================================================
juce::String midiTypeKeyText (int type)
{
    return midiTypeKeyTexts()[type];
}

eMidiType parseMidiTypeKey (const juce::String& text)
{
    return static_cast<eMidiType> (parseKey (midiTypeKeyTexts(), text));
}

int typeCodeOf (int type) noexcept
{
    return juce::isPositiveAndBelow (type, numMidiTypes) ? midiTypeCodes[type] : 0;
}

// A code that is not in the list, such as the 0 of an empty record, is given the key "cc", whereas
// midiTypeOfCode() reports it as unknown.
juce::String typeKeyTextOfCode (int typeCode)
{
    for (int i = 0; i < numMidiTypes; ++i)
        if (midiTypeCodes[i] == typeCode)
            return midiTypeKeyText (i);

    return midiTypeKeyText (midiCc);
}

int midiTypeOfCode (int typeCode) noexcept
{
    for (int i = 0; i < numMidiTypes; ++i)
        if (midiTypeCodes[i] == typeCode)
            return i;

    // An index past the list: its key text is the empty text.
    return 9;
}

// The kinds other than button share one type list, so kindKnob stands in for them. Program change
// is thus accepted for buttons only, and pitch bend for the others only.
bool kindCanSend (int kind, int typeCode) noexcept
{
    const auto listKind = kind == kindButton ? kindButton : kindKnob;

    for (int i = 0; i < typeChoiceCount (listKind); ++i)
        if (typeCodeOfChoice (listKind, i) == typeCode)
            return true;

    return false;
}

//==============================================================================
juce::String typeChoiceLabel (int entry)
{
    return juce::isPositiveAndBelow (entry, numTypeChoices) ? juce::String (typeChoiceLabels[entry]) : juce::String();
}

int typeChoiceCode (int entry) noexcept
{
    return juce::isPositiveAndBelow (entry, numTypeChoices) ? typeChoiceCodes[entry] : 0;
}

int typeChoiceCount (int kind) noexcept
{
    return kind == kindButton ? 3 : 2;
}

int typeCodeOfChoice (int kind, int itemIndex) noexcept
{
    // A row outside the list becomes entry -1, which typeChoiceCode() turns into 0, the code for
    // no type.
    return typeChoiceCode (typeEntryOfChoice (kind, itemIndex));
}

juce::String typeChoiceText (int kind, int itemIndex)
{
    const auto entry = typeEntryOfChoice (kind, itemIndex);
    if (entry < 0)
        return {};

    // Rows are shown counting from 1: row 1 of a fader's list reads "2) Pitch".
    return juce::String (itemIndex + 1) + ") " + typeChoiceLabel (entry);
}

// A type the kind does not offer selects row 0, so the result is a usable index for nameTableOf().
// Use kindCanSend() to find out whether the type was really in the list.
int typeChoiceIndexOf (int kind, int typeCode) noexcept
{
    for (int i = 0; i < typeChoiceCount (kind); ++i)
        if (typeCodeOfChoice (kind, i) == typeCode)
            return i;

    return 0;
}

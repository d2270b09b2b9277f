#pragma once

#include <juce_core/juce_core.h>

/*  The words every part of the editor uses to talk about a mapping: control
    modes, the protocol family of a mode, control kinds, control ids and MIDI
    message types with their type codes.

    Everything here is a pure function or a read-only list and may be called
    from any thread. Lookups never fail: a text that matches no key parses to 0
    of its enumeration, a number outside a list gives the empty text, and an id
    outside 1-108 gives index -1, position -1 and kind 0.
*/

/** The DAW presets the unit can run. Only modes 0-3 are complete (they have a
    mode code, message tables and a mapping document); the others exist as
    texts only.
*/
enum eControlMode
{
    modeMackie = 0,
    modeLogic,
    modeProTools,
    modeUserDefined,
    modeCubase,
    modeSamplitude,
    modeAbletonLive,
    modeReaper,
    modeStudioOne,
    modeReason,
    modeBitwig
};

/** How many modes the editor offers (0-3). */
constexpr int numEditableModes = 4;

/** The kind of a hardware control; decides its choice and name lists. */
enum eControlKind
{
    kindButton = 0,
    kindKnob,
    kindJogWheel,
    kindFader,
    kindMasterFader
};

constexpr int numControlKinds = 5;

/** Message types that have a key text in a mapping document. A program
    change is "program", so that it survives a mapping file.
*/
enum eMidiType
{
    midiNote = 0,
    midiCc,
    midiPitch,
    midiProgram
};

constexpr int numMidiTypes = 4;

/** The number of mappable controls of the surface; ids run from 1 to 108. */
constexpr int numControls = 108;

/** Type codes: the high nibble of a MIDI channel-message status byte. */
namespace TypeCode
{
constexpr int noteOn = 9;
constexpr int controlChange = 11;
constexpr int programChange = 12;
constexpr int pitchBend = 14;
} // namespace TypeCode

constexpr int huiProtocol = 2;
constexpr int mackieProtocol = 1;

//==============================================================================
// Control modes

/** 2 (HUI protocol) for mode 2, 1 (Mackie protocol) for every other mode. */
int protocolOf (int mode) noexcept;
bool isMackieProtocol (int mode) noexcept;
bool isHuiProtocol (int mode) noexcept;

/** The key text stored in a mapping's "mode" property; empty outside 0-10. */
juce::String modeKeyText (int mode);

/** The text shown to the user ("MCP", "Logic", ...); empty outside 0-10. */
juce::String modeDisplayName (int mode);

/** Exact, case-sensitive match against the key texts; 0 when none matches. */
eControlMode parseModeKey (const juce::String& text);

/** The byte that tells the unit which mode to run: 1, 3, 6, 7 for modes 0-3.
    Modes outside 0-3 have no code and give 0.
*/
int modeCodeOf (int mode) noexcept;

/** The mode box text of an editable mode: "1) MCP" ... "4) User Defined (MCP)". */
juce::String modeChoiceText (int mode);

//==============================================================================
// Control kinds and ids

juce::String kindKeyText (int kind);
eControlKind parseKindKey (const juce::String& text);

/** id - 1 for ids 1-108, -1 otherwise. */
int indexOfControl (int id) noexcept;

/** The kind an id implies; 0 (button) for ids outside 1-108. */
eControlKind kindOfControl (int id) noexcept;

/** The position of a control within its kind; -1 for ids outside 1-108. */
int positionOfControl (int id) noexcept;

bool isButtonControl (int id) noexcept;
bool isKnobControl (int id) noexcept;
bool isJogControl (int id) noexcept;
bool isFaderControl (int id) noexcept;
bool isMasterControl (int id) noexcept;

//==============================================================================
// MIDI message types

juce::String midiTypeKeyText (int type);
eMidiType parseMidiTypeKey (const juce::String& text);

/** 9, 11, 14, 12 for note, cc, pitch, program; 0 for anything else. */
int typeCodeOf (int type) noexcept;

/** "note", "cc", "pitch" or "program" for the codes 9, 11, 14, 12; "cc" for
    any other code (including 0, a record that holds no message).
*/
juce::String typeKeyTextOfCode (int typeCode);

/** 0, 1, 2 or 3 for the codes 9, 11, 14, 12. Any other code gives 9, an index
    past the key-text list, so that midiTypeKeyText() of the result is the
    empty text.
*/
int midiTypeOfCode (int typeCode) noexcept;

/** Whether a control of this kind can send the type code: a button note,
    control change or program change, every other kind control change or
    pitch bend (the editor's own type lists).
*/
bool kindCanSend (int kind, int typeCode) noexcept;

//==============================================================================
// The editor's message-type chooser

/** The four entries of the type list, in order: Note, CC, Program, Pitch. */
constexpr int numTypeChoices = 4;
juce::String typeChoiceLabel (int entry);
int typeChoiceCode (int entry) noexcept;

/** How many type entries a control of this kind may use: 3 for a button
    (Note, CC, Program), 2 for every other kind (CC, Pitch).
*/
int typeChoiceCount (int kind) noexcept;

/** The type code of item index i of a kind's own type list; 0 when out of range. */
int typeCodeOfChoice (int kind, int itemIndex) noexcept;

/** The type box item text, numbered from 1: "1) Note", "2) CC", ... */
juce::String typeChoiceText (int kind, int itemIndex);

/** Where a type code sits in the kind's own type list; 0 when it is not there. */
int typeChoiceIndexOf (int kind, int typeCode) noexcept;

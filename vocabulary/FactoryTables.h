#pragma once

#include "Vocabulary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

/*  The fixed knowledge about the unit: the message every control sends out of
    the box in each editable mode, the texts that name notes, controllers and
    DAW functions, and the lists the editor offers for a control.

    All tables are compile-time data except mcpMessageTable and
    userMessageTable, which are process-wide and written on the message thread
    only (by building or resetting a mapping, by the editor and by loading a
    user-defined mapping file). Nothing here locks them.
*/

/** One control's message in a mode table. */
struct MessageRecord
{
    /** 9 note, 11 control change, 12 program change, 14 pitch bend; 0 = none. */
    std::uint8_t typeCode = 0;

    /** High nibble = type code, low nibble = channel - 1. Only the low nibble is
        read; whoever writes the record keeps the high nibble equal to typeCode.
    */
    std::uint8_t status = 0;

    /** Note or controller number; 0 for pitch bend. */
    std::uint8_t number = 0;

    constexpr bool operator== (const MessageRecord&) const = default;
};

/** 108 records, record i for control id i + 1. */
using MessageTable = std::array<MessageRecord, numControls>;

/** A table of 128 texts indexed by a note, controller or function number. */
using TextTable = std::array<const char*, 128>;

//==============================================================================
/** The factory messages: the source of every reset. */
extern const MessageTable factoryMessageTable;

/** Mode 0 ("mackie"): a copy of the factory table, refreshed whenever a
    Mackie-protocol mapping is built or reset.
*/
extern MessageTable mcpMessageTable;

/** Mode 1 ("logic"). */
extern const MessageTable logicMessageTable;

/** Mode 2 ("pro-tools"): rows 1-54 note on channel 1, the rest empty. Only the
    type code and status are ever read.
*/
extern const MessageTable huiMessageTable;

/** Mode 3 ("user-defined"): all zero until the first Mackie-protocol mapping is
    built, then kept equal to the user-defined mapping.
*/
extern MessageTable userMessageTable;

/** The tables of modes 0-3, indexed by mode. */
extern const MessageTable* const modeMessageTables[numEditableModes];

//==============================================================================
extern const TextTable noteNames;
extern const TextTable controllerNames;
/** Program change and pitch bend have no names: 128 empty texts. */
extern const TextTable programNames;
extern const TextTable mcpButtonLabels;
extern const TextTable logicButtonLabels;
extern const TextTable huiFunctionNames;

extern const std::array<const char*, 16> mackieFaderLabels;
extern const std::array<const char*, 8> mackieKnobLabels;
extern const char* const mackieJogLabel;
extern const std::array<const char*, 2> mackieMasterLabels;

//==============================================================================
// Table lookups. Ids must be 1-108 and modes 0-3: every caller takes its ids
// from a mapping or a control widget.

/** Byte 0 of the control's record in the mode's table. */
int tableTypeCodeOf (int mode, int id) noexcept;

/** The channel 1-16 of the control's record in the mode's table. */
int tableChannelOf (int mode, int id) noexcept;

/** Byte 2 of the control's record in the mode's table. */
int tableNumberOf (int mode, int id) noexcept;

/** The number a freshly built or reset mapping gives the control. */
int defaultNumber (int mode, int id) noexcept;

/** A button's default number in the Mackie protocol. */
int mackieButtonNumber (int mode, int position) noexcept;

//==============================================================================
// Function lists: the functions a control of a kind can have in a mode's
// protocol, each with the value stored as the control's number and a label.

int functionCount (int mode, int kind) noexcept;
int functionValue (int mode, int kind, int index) noexcept;
/** The first entry with that value, or -1. */
int functionIndexOf (int mode, int kind, int value) noexcept;
juce::String functionName (int mode, int kind, int index);

/** The label of a control's number, or the empty text when it is not in the list. */
juce::String assignmentNameOf (int mode, int kind, int value);

juce::String noteName (int note);
int huiFunctionIndex (int kind, int index) noexcept;
juce::String huiFunctionName (int kind, int index);

/** logicButtonLabels for mode 1, mcpButtonLabels for every other mode. */
juce::String buttonLabel (int mode, int note);
juce::String knobLabel (int mode, int position);
juce::String jogLabel();
juce::String faderLabel (int mode, int position);
juce::String masterLabel (int mode, int position);

/** The HUI number a fresh mapping gives a control of a kind at a position. */
int huiDefaultNumber (int kind, int position) noexcept;

//==============================================================================
// The editor's message list for a control.

int choiceCount (int mode, int kind) noexcept;
int choiceValue (int mode, int kind, int index) noexcept;
/** The first entry with that value, or -1. */
int choiceIndexOf (int mode, int kind, int value) noexcept;

/** The entry's text without the item number, which the editor adds. In the
    Mackie protocol the names follow the control's current type code.
*/
juce::String choiceText (int mode, int kind, int index, int typeCode);

/** The number box item text as the editor shows it: "60)  C(4)  F7" in the
    Mackie protocol, the function name alone in HUI.
*/
juce::String choiceItemText (int mode, int kind, int index, int typeCode);

//==============================================================================
/** The 9-byte System Exclusive message that tells the unit (productCode, a
    product id) which mode to run. */
juce::MidiMessage makeModeSelectMessage (int productCode, int mode);

/** The note that closes a transfer: Note On, channel 15, note 127, velocity 127. */
juce::MidiMessage makeTransferEndMessage();

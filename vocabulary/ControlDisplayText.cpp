/*
 * Turns a control's assignment into the short text shown for it, and into the channel, type and
 * number lists from which it is edited. Pro Tools mode works from fixed numbers or the document's
 * value, while the other modes read the assignment table by mode and id. Nothing here keeps state,
 * so both results follow the table as it stands at the call.
 */
#include "ControlDisplayText.h"

namespace
{
// The fixed HUI numbers of the controls that are not buttons.
int huiNumberOf (int id, int documentValue) noexcept
{
    // Knobs count up from 9, so id 93 gives 11.
    if (isKnobControl (id))
        return 9 + (id - 91);
    if (isJogControl (id))
        return 17;
    if (isFaderControl (id))
        return id - 100;
    if (isMasterControl (id))
        return 8;

    // What remains, buttons included, has no fixed number and keeps the document's value.
    return documentValue;
}
} // namespace

juce::String controlDisplayText (int mode, int id, int kind, int documentValue)
{
    // The table lookups below need a known id and an editable mode; anything else shows as empty
    // text.
    if (indexOfControl (id) < 0 || ! juce::isPositiveAndBelow (mode, numEditableModes))
        return {};

    if (mode == modeProTools)
        return assignmentNameOf (mode, kind, huiNumberOf (id, documentValue));

    const auto code = tableTypeCodeOf (mode, id);
    const auto number = tableNumberOf (mode, id);

    // Logic names its notes by function; its other message types fall through to the generic
    // texts.
    if (mode == modeLogic && code == TypeCode::noteOn)
        return assignmentNameOf (mode, kind, number);

    switch (code)
    {
        case TypeCode::noteOn: return noteName (number);
        case TypeCode::controlChange: return "CC" + juce::String (number);
        case TypeCode::programChange: return "PC" + juce::String (number);
        // Pitch bend is told apart by channel, not number: channel 3 reads "PB.3".
        case TypeCode::pitchBend: return "PB." + juce::String (tableChannelOf (mode, id));
        default: return "eMidiType";
    }
}

ControlEditorChoices controlEditorChoices (int mode, int id, int kind, int documentValue, bool withItemTexts)
{
    ControlEditorChoices choices;

    // Guards each table read below, so an unknown control still gets its lists but no channel or
    // type selection.
    const auto hasRecord = indexOfControl (id) >= 0 && juce::isPositiveAndBelow (mode, numEditableModes);
    const auto code = hasRecord ? tableTypeCodeOf (mode, id) : 0;
    const auto user = mode == modeUserDefined;
    const auto mackie = isMackieProtocol (mode);

    auto& channel = choices.channel;
    for (int c = 1; c <= 16; ++c)
    {
        if (withItemTexts)
            channel.items.add (juce::String (c));
        channel.values.add (c);
    }
    channel.enabled = mackie && user;
    // Channels run from 1 and indices from 0, so channel 16 selects index 15.
    channel.selectedIndex = mackie && hasRecord ? tableChannelOf (mode, id) - 1 : -1;

    // The type list is the button's or the other kinds', by the id.
    auto& type = choices.type;
    const auto listKind = isButtonControl (id) ? kindButton : kindKnob;
    for (int i = 0; i < typeChoiceCount (listKind); ++i)
    {
        if (withItemTexts)
            type.items.add (typeChoiceText (listKind, i));
        type.values.add (typeCodeOfChoice (listKind, i));
    }
    type.enabled = mackie && user;
    type.selectedIndex = mackie && hasRecord ? typeChoiceIndexOf (kind, code) : -1;

    auto& number = choices.number;
    number.values.ensureStorageAllocated (choiceCount (mode, kind));
    for (int i = 0; i < choiceCount (mode, kind); ++i)
    {
        if (withItemTexts)
            number.items.add (choiceItemText (mode, kind, i, code));
        number.values.add (choiceValue (mode, kind, i));
    }
    number.enabled = user;

    // Outside Pro Tools the table number serves directly as the list index.
    if (mode != modeProTools)
        number.selectedIndex = hasRecord ? tableNumberOf (mode, id) : -1;
    else if (isButtonControl (id))
        number.selectedIndex = choiceIndexOf (mode, kind, documentValue);

    // A number past the end selects nothing: with 10 choices, 10 becomes -1.
    if (! juce::isPositiveAndBelow (number.selectedIndex, number.values.size()))
        number.selectedIndex = -1;

    return choices;
}

juce::String numberCaptionOf (int mode)
{
    return isHuiProtocol (mode) || mode == modeLogic ? "Function" : "Message";
}

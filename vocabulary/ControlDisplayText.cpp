#include "ControlDisplayText.h"

namespace
{
// The fixed HUI numbers of the controls that are not buttons.
int huiNumberOf (int id, int documentValue) noexcept
{
    if (isKnobControl (id))
        return 9 + (id - 91);
    if (isJogControl (id))
        return 17;
    if (isFaderControl (id))
        return id - 100;
    if (isMasterControl (id))
        return 8;

    return documentValue;
}
} // namespace

juce::String controlDisplayText (int mode, int id, int kind, int documentValue)
{
    if (indexOfControl (id) < 0 || ! juce::isPositiveAndBelow (mode, numEditableModes))
        return {};

    if (mode == modeProTools)
        return assignmentNameOf (mode, kind, huiNumberOf (id, documentValue));

    const auto code = tableTypeCodeOf (mode, id);
    const auto number = tableNumberOf (mode, id);

    if (mode == modeLogic && code == TypeCode::noteOn)
        return assignmentNameOf (mode, kind, number);

    switch (code)
    {
        case TypeCode::noteOn: return noteName (number);
        case TypeCode::controlChange: return "CC" + juce::String (number);
        case TypeCode::programChange: return "PC" + juce::String (number);
        case TypeCode::pitchBend: return "PB." + juce::String (tableChannelOf (mode, id));
        default: return "eMidiType";
    }
}

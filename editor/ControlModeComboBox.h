#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The mode box of the editor screen: "1) MCP" ... "4) User Defined (MCP)",
    item id = mode + 1, starting on the device model's current mode.
    Message thread only.
*/
class ControlModeComboBox : public juce::ComboBox
{
public:
    ControlModeComboBox();

    /** The selected item as a control mode. */
    int getSelectedMode() const { return getSelectedItemIndex(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlModeComboBox)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  A combo box that knows the number each of its items stands for: the
    editors of the editor screen (number, type and channel). Only the number
    box fills the values. Message thread only.
*/
class MapComboBox : public juce::ComboBox
{
public:
    MapComboBox()
        : juce::ComboBox (juce::String())
    {
    }

    /** One number per item, in item order. */
    juce::Array<int>& getValues() noexcept { return values; }

    /** The number of the selected item; 0 when nothing is selected. */
    int getSelectedValue() const { return values[getSelectedItemIndex()]; }

private:
    juce::Array<int> values;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapComboBox)
};

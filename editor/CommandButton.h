#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  A command button of the editor screen ("Connect", "Send Data", ...): a
    class of its own so that the screen tells its commands apart from the
    mappable controls by type.
*/
class CommandButton : public juce::TextButton
{
public:
    CommandButton() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandButton)
};

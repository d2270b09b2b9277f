#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  One mappable hardware control of the surface picture. It is bound to the
    control's "type", "chan" and "value" in the current mapping document and
    shows what the control sends in the current mode: on itself, or in a
    caption label next to it (knobs, push switches, the jog wheel).

    Its toggle state is the selection: on means selected. Clicking does not
    toggle it; the editor screen sets it. The button does not listen to the
    document: a change made elsewhere shows when it is bound again.
    Message thread only.
*/
class MappableButton : public juce::TextButton
{
public:
    explicit MappableButton (const juce::String& name);
    ~MappableButton() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    /** Shows the display text on the button, or in the caption label if set. */
    virtual void refreshText();

    /** What the control sends in the current mode, or its DAW function. */
    virtual juce::String getDisplayText();

    /** When set, the text is shown in this label instead of on the button. */
    void setCaptionLabel (juce::Label* label) { captionLabel = label; }
    juce::Label* getCaptionLabel() const noexcept { return captionLabel; }

    void setKind (int newKind) { kind = newKind; }
    int getKind() const noexcept { return kind; }

    /** The control id 1-108; -1 until bound, 0 when bound to a missing control. */
    int getTargetId() const noexcept { return targetId; }

    /** The document's "value", as a number. */
    int getNumber() const;

    /** Binds to a "control" node of the current mapping and shows its text. */
    void bindToControl (juce::ValueTree control);

    /** Edits of the user-defined mode: each writes the document and the
        control's record in the user message table together. In any other
        mode, or with a value the control cannot take, nothing changes.
    */
    void setNumber (int number);
    void setChannel (int channel);
    void setMessageType (int typeCode);

private:
    juce::Label* captionLabel = nullptr;
    juce::ValueTree boundControl;
    int kind = 0;
    int targetId = -1;
    juce::Value numberValue { juce::var (0) };
    juce::Value channelValue;
    juce::Value typeValue { juce::var (0) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappableButton)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  One mappable hardware control of the surface picture. It is bound to the
    control's "type", "chan" and "value" in the current mapping document and
    shows what the control sends in the current mode: on itself, or in a
    caption label next to it (knobs, push switches, the jog wheel).

    Its toggle state is the selection: on means selected. Clicking does not
    toggle it; the editor screen sets it. The button does not listen to the
    document: a change made elsewhere shows when it is bound again.

    Two marks are drawn over it, and over its caption: an outline while it
    is selected, so that the selection is seen at all times (the keyboard
    moves it), and another colour while other controls send the same
    message, whose ids its tooltip then names.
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
    void setCaptionLabel (juce::Label* label);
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

    /** The other controls that send this control's message; none (the
        default) clears the mark.
    */
    void setSameMessageAs (const juce::Array<int>& otherIds);
    const juce::Array<int>& getSameMessageAs() const noexcept { return sameMessageAs; }

    /** The tooltip set by the screen, followed by the controls that send
        the same message, if any.
    */
    juce::String getTooltip() override;

    /** The outline of the selection, and the one of a shared message. */
    static constexpr juce::uint32 selectionMarkColour = 0xff1a8cff;
    static constexpr juce::uint32 sameMessageMarkColour = 0xffe8362b;
    static constexpr int markThickness = 2;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;

private:
    /** The caption shows the marks too: it is where the text of a knob or a
        push switch is read.
    */
    void markCaption();

    juce::Array<int> sameMessageAs;
    juce::Label* captionLabel = nullptr;
    juce::ValueTree boundControl;
    int kind = 0;
    int targetId = -1;
    juce::Value numberValue { juce::var (0) };
    juce::Value channelValue;
    juce::Value typeValue { juce::var (0) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappableButton)
};

#pragma once

#include "CommandButton.h"
#include "ControlModeComboBox.h"
#include "ControlSection.h"
#include "DuplicateMarks.h"
#include "MapComboBox.h"
#include "MixerSection.h"
#include "SurfaceKeyboard.h"
#include "SurfaceLookAndFeel.h"
#include "UnitTouchListener.h"
#include "model/EditHistory.h"
#include "vocabulary/ControlDisplayText.h"

/*  The editor screen, the whole content of the main window: the picture of
    the unit's surface (the channel strip area and, in the full layout, the
    transport and function area), the mode box, the three message editors
    and the row of command buttons.

    The full layout (MiraPro, 1010 x 670) shows both areas; the compact
    layout (MiraEx, 760 x 670) hides the transport area. A click on the
    product picture switches between them, and so does connecting to a unit.

    Clicking a control selects it and shows its message in the editors; in
    the user-defined mode the editors change it. R restores the current
    mode's factory mapping. The screen keeps the keyboard focus (none of its
    widgets takes it): the keys (SurfaceKeyboard) move the selection, edit
    through the editors and run the commands. Controls that send the same
    message are marked (DuplicateMarks), and a control touched on the
    connected unit is selected (UnitTouchListener).

    Message thread only; the device dialog runs a modal loop and sending
    blocks for about half a second, both inside the click handler.
*/
class ContentComponent : public juce::Component, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    ContentComponent();
    ~ContentComponent() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    /** Where the product picture is, and where a click switches the layout. */
    juce::Rectangle<int> getPictureBounds() const;

    /** The logo's area, which opens the About box. */
    juce::Rectangle<int> getAboutBounds() const;

    /** Called when the user asks for the About box (a click on the logo). The
        window that holds the screen opens it; the screen itself knows
        nothing of the box. Nothing happens while it is empty.
    */
    std::function<void()> onAboutRequested;

    void layoutEditors();
    void layoutCommandButtons();
    void drawImages (juce::Graphics& g);
    void showAboutBox();

    //==============================================================================
    // Selecting and editing a control

    /** The selected control of either area; null when none is selected. */
    MappableButton* findSelectedControl();
    void deselectAllControls();
    void showInEditors (MappableButton& button);
    void fillEditor (MapComboBox& box, MappableButton& button);

    /** Empties and disables the three editors (nothing selected to show). */
    void clearEditors();

    /** "Message" or "Function" over the number box, for the current mode. */
    void showNumberCaption();

    /** Binds both areas again (after a mode change, a load or a reset) and
        shows the selected control in the editors.
    */
    void rebindControls();

    /** Shows the model's current mode in the mode box and binds both areas
        to its mapping (after a load, an undo or a redo, which may change it).
    */
    void showCurrentMode();

    /** Loads a mapping file as Load File does once the user has chosen it
        (the same checks, the same alert on a refusal, one step to undo) and
        shows its mode. Load File, a file given to the editor at its start
        and a file handed over by a second start come here.
    */
    void openMappingFile (const juce::File& file);

    //==============================================================================
    // Undo and redo of the changes to the mappings: the box edits, R and Load
    // File, one step each, in whichever mode they were made.

    /** Takes back the last change and shows its mode; false when there is none. */
    bool undoLastChange();

    /** Makes the last change taken back again; false when there is none. */
    bool redoLastChange();

    EditHistory& getEditHistory() noexcept { return history; }

    //==============================================================================
    /** How the screen tells the user the outcome of a command: by default an
        asynchronous warning alert with that title and message. Tests put
        their own here.
    */
    using AlertPresenter = std::function<void (const juce::String& title, const juce::String& message)>;
    void setAlertPresenter (AlertPresenter presenter) { showAlert = std::move (presenter); }

    /** How the screen asks for a mapping file: by default the native chooser
        with the given title, for opening or (asking before overwriting) for
        saving, starting at startAt (the file in use, whose folder it opens
        and whose name Save suggests; none before the first); an invalid File
        when the user cancels. Tests put their own here.
    */
    using FileAsker = std::function<juce::File (const juce::String& title, bool forSaving, const juce::File& startAt)>;
    void setFileAsker (FileAsker asker) { askForFile = std::move (asker); }

    /** How Save File asks whether to replace an existing file (given with its
        final name): by default a modal OK/Cancel question. True replaces it.
    */
    using ReplaceAsker = std::function<bool (const juce::File& file)>;
    void setReplaceAsker (ReplaceAsker asker) { askToReplace = std::move (asker); }

    const juce::File& getCurrentFile() const noexcept { return currentFile; }

    bool isCompactLayout() const noexcept { return compactLayout; }

    /** Switches to the compact (MiraEx) or the full (MiraPro) layout. */
    void setCompactLayout (bool compact);

    MixerSection& getMixerSection() noexcept { return mixerSection; }
    ControlSection& getControlSection() noexcept { return controlSection; }
    ControlModeComboBox& getModeBox() noexcept { return modeBox; }
    MapComboBox& getNumberBox() noexcept { return numberBox; }
    MapComboBox& getTypeBox() noexcept { return typeBox; }
    MapComboBox& getChannelBox() noexcept { return channelBox; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    CommandButton& getSendButton() noexcept { return sendButton; }
    CommandButton& getConnectButton() noexcept { return connectButton; }
    CommandButton& getLoadButton() noexcept { return loadButton; }
    CommandButton& getSaveButton() noexcept { return saveButton; }
    CommandButton& getFirmwareButton() noexcept { return firmwareButton; }

private:
    void connectToDevice();
    void sendMapping();
    void loadMapping();
    void saveMapping();

    /** Calls f for every child of the two areas, by child index, the channel
        strip area's child first.
    */
    template <typename Function> void forEachAreaChild (Function&& f);

    bool isInControlSection (const juce::Component& control) const;

    /** Every control of both areas, and those the layout shows. */
    std::vector<MappableButton*> allControls();
    std::vector<MappableButton*> visibleControls();

    /** Selects the visible control of this id as a click does. */
    void selectControl (int id);

    /** R: the current mode's factory mapping again. */
    void resetMapping();

    /** What the three editors offer and select for the control now. */
    ControlEditorChoices choicesFor (MappableButton& button) const;
    void fillBox (MapComboBox& box, const ControlEditorChoices::Box& shown);

    SurfaceLookAndFeel surfaceLook; // outlives the areas that use it
    juce::TooltipWindow tooltipWindow;
    juce::Point<float> mousePosition;
    juce::Image logoImage;
    juce::Image fullLayoutImage;
    juce::Image compactLayoutImage;
    juce::Image fullLayoutImage2x; // the same pictures for a scaled screen
    juce::Image compactLayoutImage2x;
    juce::Label modeLabel;
    juce::Label messageLabel;
    juce::Label typeLabel;
    juce::Label channelLabel;
    ControlModeComboBox modeBox;
    MapComboBox numberBox;
    MapComboBox typeBox;
    MapComboBox channelBox;
    CommandButton saveButton;
    CommandButton loadButton;
    CommandButton sendButton;
    CommandButton firmwareButton;
    CommandButton connectButton;
    MixerSection mixerSection;
    ControlSection controlSection;
    bool compactLayout = false;
    bool aboutHover = false;
    EditHistory history;

    AlertPresenter showAlert;
    FileAsker askForFile;

    /** The mapping file last loaded or saved in this run: where the choosers
        start, and the name Save suggests.
    */
    juce::File currentFile;
    ReplaceAsker askToReplace;

    // After the areas, whose controls they work on.
    DuplicateMarks duplicateMarks;
    SurfaceKeyboard keyboard;
    UnitTouchListener touchListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
};

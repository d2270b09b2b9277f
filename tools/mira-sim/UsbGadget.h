#pragma once

#include <juce_core/juce_core.h>

/*  A USB MIDI device of the machine's own: a gadget in configfs
    (/sys/kernel/config/usb_gadget) with one MIDI function, plugged into a USB
    device controller of the machine (the dummy host controller's
    dummy_udc.0, in the test machine). Linux's USB MIDI driver then finds it
    as it finds a unit on a cable: a sound card and a sequencer client named
    after the product string. The gadget's own side is the raw MIDI device of
    the card "MiraSim" of the MIDI function (UsbUnitPort reads and writes it).

    Only configfs is touched here: files written, folders made and removed.
    Main thread only.
*/
class UsbGadget
{
public:
    /** Makes the gadget, unplugged; null, with the reason in error, when
        configfs, the gadget modules or a device controller are missing.
        configfsRoot is where configfs is mounted.
    */
    static std::unique_ptr<UsbGadget> create (const juce::String& manufacturer,
                                              juce::String& error,
                                              const juce::File& configfsRoot = juce::File ("/sys/kernel/config"));

    /** Unplugs the gadget and removes it from configfs. */
    ~UsbGadget();

    /** Sets the product string and plugs the gadget in; false, with the
        reason in error, when the controller refused it.
    */
    bool plugIn (const juce::String& product, juce::String& error);

    /** Unplugs the gadget, as a unit that restarts or loses its cable. */
    void unplug();

    /** The card id of the gadget's raw MIDI side: letters and digits only,
        as the sound system keeps no other character of it.
    */
    static constexpr const char* cardId = "MiraSim";

    juce::String getControllerName() const { return controller; }

private:
    UsbGadget (const juce::File& folder, const juce::String& controllerName);

    const juce::File gadget;
    const juce::String controller;
};

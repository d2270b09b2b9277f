#pragma once

#include "UnitPort.h"

class UsbGadget;

/*  The unit's port as a real USB MIDI device of the machine (UsbGadget):
    publishing plugs the gadget in under the port's name as its product
    string, the port's going away unplugs it. The unit's side of the cable is
    the gadget's raw MIDI device, read and written here as the unit's firmware
    would, its bytes parsed into messages as from any cable.

    What the unit sends reaches whoever opened its port on the machine's
    side; with nobody there, the USB MIDI function's buffer fills and a
    message that no longer fits is dropped whole.

    Available on Linux, run as root, with configfs, libcomposite, usb_f_midi
    and a device controller.
*/
#if defined(__linux__)

class UsbUnitPortTransport final : public UnitPortTransport
{
public:
    /** Makes the gadget, unplugged; null, with the reason in error, when the
        machine cannot have one.
    */
    static std::unique_ptr<UsbUnitPortTransport> create (juce::String& error);

    /** Removes the gadget. */
    ~UsbUnitPortTransport() override;

    std::unique_ptr<UnitPort>
    publish (const juce::String& name, UnitPort::Listener& listener, juce::String& error) override;

private:
    explicit UsbUnitPortTransport (std::unique_ptr<UsbGadget>);
    std::unique_ptr<UsbGadget> gadget;
};

#endif

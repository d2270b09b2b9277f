#include "UsbGadget.h"

#include "io/PlainDecimal.h"

#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace
{
const juce::String functionName = "midi.mira";

/** A configfs attribute takes its value in one write() at the file's start;
    false when refused. An empty value is a line end: a write of nothing
    would reach no attribute.
*/
bool writeAttribute (const juce::File& file, const juce::String& value)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    // As it is: the MIDI function keeps a line end in its card id.
    const auto size = value.getNumBytesAsUTF8();
    const auto written = ::write (fd, value.toRawUTF8(), size);
    ::close (fd);
    return written == (ssize_t) size;
}

/** Unplugs a gadget of ours and removes it. configfs removes its folders
    only empty, and in this order.
*/
void removeGadget (const juce::File& gadget)
{
    writeAttribute (gadget.getChildFile ("UDC"), "\n");

    const auto config = gadget.getChildFile ("configs/c.1");
    ::unlink (config.getChildFile (functionName).getFullPathName().toRawUTF8());

    for (const auto& folder :
         { config.getChildFile ("strings/0x409"), config, gadget.getChildFile ("functions/" + functionName),
           gadget.getChildFile ("strings/0x409"), gadget })
        ::rmdir (folder.getFullPathName().toRawUTF8());
}

/** A mira-sim that was killed could not remove its gadget, which holds the
    controller: it goes now.
*/
void removeGadgetsOfDeadRuns (const juce::File& gadgets)
{
    for (const auto& gadget : gadgets.findChildFiles (juce::File::findDirectories, false, "mira-sim-*"))
    {
        const auto pid = gadget.getFileName().fromFirstOccurrenceOf ("mira-sim-", false, false);

        if (ordo::readPlainDecimal (pid, std::numeric_limits<int>::max()).has_value() &&
            ! juce::File ("/proc/" + pid).exists())
            removeGadget (gadget);
    }
}

/** The first USB device controller of the machine; empty when it has none. */
juce::String findController()
{
    const auto controllers = juce::File ("/sys/class/udc").findChildFiles (juce::File::findFilesAndDirectories, false);

    if (controllers.isEmpty())
        return {};

    auto names = juce::StringArray();
    for (const auto& controller : controllers)
        names.add (controller.getFileName());

    names.sort (false);
    return names[0];
}
} // namespace

std::unique_ptr<UsbGadget>
UsbGadget::create (const juce::String& manufacturer, juce::String& error, const juce::File& configfsRoot)
{
    const auto gadgets = configfsRoot.getChildFile ("usb_gadget");

    if (! gadgets.isDirectory())
    {
        error = "no USB gadgets in " + gadgets.getFullPathName() +
                ": mount configfs there (mount -t configfs none /sys/kernel/config) and load libcomposite";
        return nullptr;
    }

    removeGadgetsOfDeadRuns (gadgets);

    const auto controller = findController();

    if (controller.isEmpty())
    {
        error = "no USB device controller in /sys/class/udc: load one (modprobe dummy_hcd)";
        return nullptr;
    }

    const auto folder = gadgets.getChildFile ("mira-sim-" + juce::String (::getpid()));

    if (! folder.createDirectory().wasOk())
    {
        error = "cannot make the gadget " + folder.getFullPathName() + " (are you root?)";
        return nullptr;
    }

    std::unique_ptr<UsbGadget> made (new UsbGadget (folder, controller));

    const auto english = folder.getChildFile ("strings/0x409");
    const auto config = folder.getChildFile ("configs/c.1");
    const auto function = folder.getChildFile ("functions/" + functionName);

    // An open-source vendor id's test product: the unit is class compliant,
    // so Linux needs no id of its own for it.
    const auto ok = writeAttribute (folder.getChildFile ("idVendor"), "0x1209") &&
                    writeAttribute (folder.getChildFile ("idProduct"), "0x0001") &&
                    writeAttribute (folder.getChildFile ("bcdDevice"), "0x0100") && english.createDirectory().wasOk() &&
                    writeAttribute (english.getChildFile ("manufacturer"), manufacturer) &&
                    writeAttribute (english.getChildFile ("serialnumber"), "MIRASIM" + juce::String (::getpid())) &&
                    config.createDirectory().wasOk() &&
                    config.getChildFile ("strings/0x409").createDirectory().wasOk() &&
                    writeAttribute (config.getChildFile ("strings/0x409/configuration"), "MIDI");

    if (! ok)
    {
        error = "cannot set up the gadget " + folder.getFullPathName();
        return nullptr;
    }

    if (! function.createDirectory().wasOk() || ! function.isDirectory())
    {
        error = "no USB MIDI function for the gadget: load usb_f_midi (modprobe usb_f_midi)";
        return nullptr;
    }

    writeAttribute (function.getChildFile ("id"), cardId);

    if (::symlink (function.getFullPathName().toRawUTF8(),
                   config.getChildFile (functionName).getFullPathName().toRawUTF8()) != 0)
    {
        error = "cannot add the MIDI function to the gadget's configuration";
        return nullptr;
    }

    return made;
}

UsbGadget::UsbGadget (const juce::File& folder, const juce::String& controllerName)
    : gadget (folder)
    , controller (controllerName)
{
}

UsbGadget::~UsbGadget()
{
    unplug();
    removeGadget (gadget);
}

bool UsbGadget::plugIn (const juce::String& product, juce::String& error)
{
    if (! writeAttribute (gadget.getChildFile ("strings/0x409/product"), product))
    {
        error = "cannot set the product string";
        return false;
    }

    if (! writeAttribute (gadget.getChildFile ("UDC"), controller))
    {
        error = "the USB device controller " + controller + " refused the gadget (is another gadget plugged in?)";
        return false;
    }

    return true;
}

void UsbGadget::unplug()
{
    // An empty line unplugs; a gadget not plugged in refuses it, which is fine.
    writeAttribute (gadget.getChildFile ("UDC"), "\n");
}

/*
 * Rebuilds the "modes" tree from its stored XML, all or nothing. Each child element is read by
 * readMappingDocument() and put into the slot of its mode, so the stored order does not matter.
 * Empty slots and the current mode are checked after that, and the first problem found ends the
 * reading with its message.
 */
#include "SavedModes.h"

#include "MappingDocument.h"
#include "MappingFile.h"
#include "io/PrintableText.h"

#include <array>

juce::Result readSavedModes (const juce::XmlElement& xml, juce::ValueTree& modes)
{
    if (! xml.hasTagName (MappingIds::modes.toString()))
        return juce::Result::fail ("the saved modes are a \"" + ordo::printableText (xml.getTagName(), 40) +
                                   "\" element, not \"modes\"");

    std::array<juce::ValueTree, numEditableModes> documents;

    for (auto* element : xml.getChildIterator())
    {
        if (! element->hasTagName (MappingIds::map.toString()))
            return juce::Result::fail ("the saved modes hold a \"" + ordo::printableText (element->getTagName(), 40) +
                                       "\" element, which is not a mapping");

        juce::ValueTree document;
        const auto read = readMappingDocument (*element, document);
        const auto modeText = ordo::printableText (element->getStringAttribute (MappingIds::mode.toString()), 40);

        if (read.failed())
            return juce::Result::fail ("the saved mapping of the mode \"" + modeText +
                                       "\" was refused: " + read.getErrorMessage());

        // A document without a usable mode reads as "mackie"; stored by this
        // program, every document names its mode.
        const auto mode = (int) getMappingMode (document);

        // Comparing the text with the key of the mode that was read catches the fallback: an empty
        // text reads as "mackie" but does not equal it.
        if (modeText != modeKeyText (mode))
            return juce::Result::fail ("a saved mapping names no mode the editor has (\"" + modeText + "\")");

        if (documents[(size_t) mode].isValid())
            return juce::Result::fail ("the saved modes hold two mappings of the mode \"" + modeText + "\"");

        documents[(size_t) mode] = document;
    }

    // Repeated and unknown modes were refused above, so an empty slot here means a missing
    // mapping; an element without children fails at mode 0.
    for (int mode = 0; mode < numEditableModes; ++mode)
        if (! documents[(size_t) mode].isValid())
            return juce::Result::fail ("the saved modes have no mapping of the mode \"" + modeKeyText (mode) + "\"");

    const auto current = xml.getStringAttribute (MappingIds::current.toString());
    const auto shownCurrent = ordo::printableText (current, 40);
    const auto currentMode = (int) parseModeKey (current);

    // The text must match the key of its parsed mode exactly, and the range check refuses a mode
    // that has a key but no document here.
    if (current != modeKeyText (currentMode) || currentMode >= numEditableModes)
        return juce::Result::fail ("the saved current mode \"" + shownCurrent + "\" is not one of the four modes");

    juce::ValueTree restored (MappingIds::modes);
    restored.setProperty (MappingIds::current, current, nullptr);

    for (const auto& document : documents)
        restored.appendChild (document, nullptr);

    // The caller's tree is touched only here, so every failure above leaves it as it was.
    modes = restored;
    return juce::Result::ok();
}

#include "MappingFile.h"

#include "MappingDocument.h"
#include "io/PlainDecimal.h"
#include "io/PrintableText.h"
#include "io/SafeFileWriter.h"
#include "io/SafeXmlReader.h"

#include <limits>
#include <optional>

juce::Result writeMappingFile (const juce::ValueTree& map, const juce::File& file)
{
    const auto xml = map.createXml();

    if (xml == nullptr)
        return juce::Result::fail ("Could not save current mapping to disk");

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    juce::MemoryOutputStream text;
    xml->writeTo (text, format);

    const ordo::SafeFileWriter writer (file);
    const auto written = writer.write (text.getData(), text.getDataSize());

    if (written.failed())
    {
        // A file that could not be made or replaced fails as it always has;
        // anything else in the way (a full device, a socket) is named.
        const auto replacing = writer.getTarget() == ordo::SafeFileWriter::Target::nothing ||
                               writer.getTarget() == ordo::SafeFileWriter::Target::regularFile;
        return juce::Result::fail ("Failed to write mapping file" +
                                   (replacing ? juce::String() : " (" + written.getErrorMessage() + ")"));
    }

    return juce::Result::ok();
}

//==============================================================================
// Reading. The stream that programs the unit is positional, so a file must
// hold every control once, each of the kind its id implies, with a message
// the control can send; anything else would shift or spoil every later
// control on the unit. Every number is read here, once, and the document the
// model gets holds it as a number, so no later step can read "05" another way.

namespace
{
const juce::String loadFailure ("Could not load mapping data");

juce::Result refuse (const juce::String& problem)
{
    return juce::Result::fail (loadFailure + ": " + problem);
}

/** A value from the file, as a message may show it: no control characters,
    no escape sequences, no text of any length.
*/
juce::String quoted (const juce::var& value)
{
    return "\"" + ordo::printableText (value.toString(), 40) + "\"";
}

/** A number of the file: plain decimal, leading zeros allowed. A number too
    large for any attribute reads as none, which every attribute refuses.
*/
std::optional<int> plainInteger (const juce::String& text)
{
    return ordo::readPlainDecimal (text, std::numeric_limits<int>::max());
}

/** The type code a "type" attribute stands for: the empty text is a note, as
    files written before program changes had a name of their own say; 0 when
    the text names no type.
*/
int typeCodeOfAttribute (const juce::String& text)
{
    if (text.isEmpty())
        return TypeCode::noteOn;

    for (int type = 0; type < numMidiTypes; ++type)
        if (text == midiTypeKeyText (type))
            return typeCodeOf (type);

    return 0;
}

juce::String typesOfKind (int kind)
{
    return kind == kindButton ? "note, cc or program" : "cc or pitch";
}

juce::String describeMessage (int typeCode, int channel, int value)
{
    return "type " + quoted (typeKeyTextOfCode (typeCode)) + ", channel " + juce::String (channel) + ", value " +
           juce::String (value);
}

/** One checked control, its numbers read. */
struct ReadControl
{
    juce::ValueTree source;
    int id = 0;
    int typeCode = 0;
    int channel = 0;
    int value = 0;
};

juce::Result readControl (const juce::ValueTree& control, int position, ReadControl& read)
{
    if (! control.hasType (MappingIds::control))
        return refuse ("the entry at position " + juce::String (position + 1) + " is a \"" +
                       ordo::printableText (control.getType().toString(), 40) + "\", not a control");

    const auto id = plainInteger (control[MappingIds::id].toString());

    if (! id.has_value() || indexOfControl (*id) < 0)
        return refuse ("the control at position " + juce::String (position + 1) + " has the id " +
                       quoted (control[MappingIds::id]) + " (ids are 1 to 108)");

    const auto name = "control " + juce::String (*id);
    const auto kind = kindOfControl (*id);
    const auto expectedKind = kindKeyText (kind);

    if (control[MappingIds::kind].toString() != expectedKind)
        return refuse (name + " has the kind " + quoted (control[MappingIds::kind]) + ", but it is a " + expectedKind);

    const auto type = control[MappingIds::type].toString();
    const auto typeCode = typeCodeOfAttribute (type);

    if (typeCode == 0)
        return refuse (name + " has the type " + quoted (type) + " (types are note, cc, program, pitch or empty)");

    if (! kindCanSend (kind, typeCode))
        return refuse (name + " is a " + expectedKind + ", which sends " + typesOfKind (kind) + ", not " +
                       (type.isEmpty() ? juce::String ("an empty type (a note)") : quoted (type)));

    const auto channel = plainInteger (control[MappingIds::chan].toString());

    if (! channel.has_value() || *channel < 1 || *channel > 16)
        return refuse (name + " has the channel " + quoted (control[MappingIds::chan]) + " (channels are 1 to 16)");

    const auto value = plainInteger (control[MappingIds::value].toString());

    if (! value.has_value() || *value > 127)
        return refuse (name + " has the value " + quoted (control[MappingIds::value]) + " (values are 0 to 127)");

    read = { control, *id, typeCode, *channel, *value };
    return juce::Result::ok();
}

/** The control as the model keeps it: its properties in file order, the
    numbers as numbers and the type as its key text; further attributes of
    the file follow them.
*/
juce::ValueTree normalisedControl (const ReadControl& read)
{
    juce::ValueTree control (MappingIds::control);
    control.setProperty (MappingIds::id, read.id, nullptr);
    control.setProperty (MappingIds::kind, kindKeyText (kindOfControl (read.id)), nullptr);
    control.setProperty (MappingIds::type, typeKeyTextOfCode (read.typeCode), nullptr);
    control.setProperty (MappingIds::chan, read.channel, nullptr);
    control.setProperty (MappingIds::value, read.value, nullptr);

    for (int i = 0; i < read.source.getNumProperties(); ++i)
    {
        const auto property = read.source.getPropertyName (i);

        if (! control.hasProperty (property))
            control.setProperty (property, read.source[property], nullptr);
    }

    return control;
}

/** A mapping of the preset modes shows and sends its mode's messages, which
    the editor cannot change; a file that says otherwise would show one thing
    on the screen and program another into the unit.
*/
juce::Result checkPresetMessages (int mode, const ReadControl& read)
{
    if (mode == modeUserDefined)
        return juce::Result::ok();

    const auto typeCode = typeCodeOfAttribute (typeKeyTextOfCode (tableTypeCodeOf (mode, read.id)));
    const auto channel = tableChannelOf (mode, read.id);
    const auto value = defaultNumber (mode, read.id);

    if (read.typeCode == typeCode && read.channel == channel && read.value == value)
        return juce::Result::ok();

    return refuse ("control " + juce::String (read.id) + " has " +
                   describeMessage (read.typeCode, read.channel, read.value) + ", but in the mode " +
                   quoted (modeKeyText (mode)) + " (" + modeDisplayName (mode) + ") it always has " +
                   describeMessage (typeCode, channel, value) + "; only " + quoted (modeKeyText (modeUserDefined)) +
                   " mappings can be changed");
}

/** A control element that is not an entry of the controls list, and the
    elements it stands in ("map/extra").
*/
struct StrayControl
{
    juce::ValueTree control;
    juce::String where;
};

/** The path of an element in a message: "map/extra". */
juce::String pathTo (const juce::String& where, const juce::ValueTree& element)
{
    return where + "/" + ordo::printableText (element.getType().toString(), 40);
}

/** The first control element under node that is not an entry of the
    controls list: one beside the list, in another element, or inside an
    entry. The depth is that of a document the XML reader let through.
*/
std::optional<StrayControl>
findStrayControl (const juce::ValueTree& node, const juce::ValueTree& list, const juce::String& where)
{
    for (const auto& child : node)
    {
        if (child == list)
        {
            for (const auto& entry : child)
                if (auto found = findStrayControl (entry, list, pathTo (pathTo (where, child), entry)))
                    return found;

            continue;
        }

        if (child.hasType (MappingIds::control))
            return StrayControl { child, where };

        if (auto found = findStrayControl (child, list, pathTo (where, child)))
            return found;
    }

    return std::nullopt;
}

/** A file's controls are the entries of its list, each once: a control
    defined again anywhere else would be ignored without a word, and the
    unit would get another mapping than the one the file's writer meant.
*/
juce::Result checkNoStrayControl (const juce::ValueTree& loaded, const juce::ValueTree& list)
{
    const auto stray = findStrayControl (loaded, list, ordo::printableText (loaded.getType().toString(), 40));

    if (! stray.has_value())
        return juce::Result::ok();

    const auto id = plainInteger (stray->control[MappingIds::id].toString());
    const auto where = ", in \"" + stray->where + "\"; a mapping defines each control once, in its \"" +
                       MappingIds::controls.toString() + "\" list";

    if (id.has_value() && indexOfControl (*id) >= 0)
        return refuse ("control " + juce::String (*id) + " is defined a second time outside the controls list" + where);

    return refuse ("a control with the id " + quoted (stray->control[MappingIds::id]) +
                   " stands outside the controls list" + where);
}
} // namespace

juce::Result readMappingDocument (const juce::XmlElement& xml, juce::ValueTree& map)
{
    const auto loaded = juce::ValueTree::fromXml (xml);
    const auto modeText = loaded[MappingIds::mode].toString();
    const auto mode = parseModeKey (modeText);

    // A missing or unknown mode text reads as "mackie"; a mode the unit has no
    // tables for is refused.
    if (mode >= numEditableModes)
        return refuse ("the file is for the mode " + quoted (modeText) + " (" + modeDisplayName (mode) +
                       "), which the editor cannot send to the unit");

    const auto controls = loaded.getChildWithName (MappingIds::controls);

    if (controls.getNumChildren() != numControls)
        return refuse ("the file holds " + juce::String (controls.getNumChildren()) +
                       " controls, but a mapping has all " + juce::String (numControls));

    std::array<ReadControl, numControls> byId {};
    std::array<bool, numControls> seen {};

    for (int position = 0; position < numControls; ++position)
    {
        ReadControl read;
        const auto result = readControl (controls.getChild (position), position, read);

        if (result.failed())
            return result;

        const auto row = (size_t) indexOfControl (read.id);

        if (seen[row])
            return refuse ("control " + juce::String (read.id) + " appears more than once");

        seen[row] = true;
        byId[row] = read;
    }

    if (const auto strays = checkNoStrayControl (loaded, controls); strays.failed())
        return strays;

    for (const auto& read : byId)
    {
        const auto checked = checkPresetMessages (mode, read);

        if (checked.failed())
            return checked;
    }

    // The document, written afresh: a map whose name always matches its mode
    // (a file without a usable mode is a "mackie" mapping and says so), its
    // controls in id order, then whatever else the file holds.
    juce::ValueTree result (MappingIds::map);
    result.setProperty (MappingIds::mode, modeKeyText (mode), nullptr);
    result.setProperty (MappingIds::name, modeDisplayName (mode), nullptr);

    for (int i = 0; i < loaded.getNumProperties(); ++i)
    {
        const auto property = loaded.getPropertyName (i);

        if (! result.hasProperty (property))
            result.setProperty (property, loaded[property], nullptr);
    }

    juce::ValueTree resultControls (MappingIds::controls);

    for (const auto& read : byId)
        resultControls.appendChild (normalisedControl (read), nullptr);

    result.appendChild (resultControls, nullptr);

    for (const auto& child : loaded)
        if (child != controls)
            result.appendChild (child.createCopy(), nullptr);

    map = result;
    return juce::Result::ok();
}

juce::Result readMappingData (const juce::MemoryBlock& bytes, juce::ValueTree& map)
{
    std::unique_ptr<juce::XmlElement> xml;
    const auto parsed = ordo::parseXmlDocument (bytes, xml);

    if (parsed.failed())
        return refuse (parsed.getErrorMessage());

    return readMappingDocument (*xml, map);
}

juce::Result readMappingFile (const juce::File& file, juce::ValueTree& map)
{
    juce::MemoryBlock bytes;
    const auto read = ordo::readRegularFile (file, ordo::outsideDocumentSizeLimit, bytes);

    if (read.failed())
        return refuse (read.getErrorMessage());

    return readMappingData (bytes, map);
}

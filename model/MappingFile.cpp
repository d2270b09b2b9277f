#include "MappingFile.h"

juce::Result writeMappingFile (const juce::ValueTree& map, const juce::File& file)
{
    const auto xml = map.createXml();

    if (xml == nullptr)
        return juce::Result::fail ("Could not save current mapping to disk");

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    if (! xml->writeTo (file, format))
        return juce::Result::fail ("Failed to write mapping file");

    return juce::Result::ok();
}

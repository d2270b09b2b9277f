#include "DuplicateMessages.h"

#include "MappingDocument.h"

#include <map>
#include <tuple>

std::vector<DuplicateMessage> findDuplicateMessages (const juce::ValueTree& map)
{
    std::map<std::tuple<int, int, int>, std::vector<int>> byMessage;

    for (int id = 1; id <= numControls; ++id)
    {
        const auto control = findControl (map, id);

        if (! control.isValid())
            continue;

        const auto typeCode = typeCodeOf (parseMidiTypeKey (control[MappingIds::type].toString()));
        const auto channel = static_cast<int> (control[MappingIds::chan]);
        const auto number = typeCode == TypeCode::pitchBend ? 0 : static_cast<int> (control[MappingIds::value]);

        byMessage[{ typeCode, channel, number }].push_back (id);
    }

    std::vector<DuplicateMessage> duplicates;

    for (const auto& [message, ids] : byMessage)
        if (ids.size() > 1)
            duplicates.push_back ({ std::get<0> (message), std::get<1> (message), std::get<2> (message), ids });

    std::sort (duplicates.begin(), duplicates.end(),
               [] (const auto& a, const auto& b) { return a.ids.front() < b.ids.front(); });
    return duplicates;
}

juce::String describeDuplicateMessage (const DuplicateMessage& message)
{
    const auto text = typeKeyTextOfCode (message.typeCode) + ", channel " + juce::String (message.channel);
    return message.typeCode == TypeCode::pitchBend ? text : text + ", number " + juce::String (message.number);
}

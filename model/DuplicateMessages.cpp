/*
 * Groups the control ids of a mapping by the message each one sends and keeps the groups that hold
 * more than one.
 */
#include "DuplicateMessages.h"

#include "ControlLookup.h"
#include "MappingDocument.h"

#include <map>
#include <tuple>

std::vector<DuplicateMessage> findDuplicateMessages (const juce::ValueTree& map)
{
    std::map<std::tuple<int, int, int>, std::vector<int>> byMessage;

    for (int id = 1; id <= numControls; ++id)
    {
        if (const auto message = messageOfControl (map, id))
            byMessage[{ message->typeCode, message->channel, message->number }].push_back (id);
    }

    std::vector<DuplicateMessage> duplicates;

    for (const auto& [message, ids] : byMessage)
        if (ids.size() > 1)
            duplicates.push_back ({ std::get<0> (message), std::get<1> (message), std::get<2> (message), ids });

    // The map yields groups by type, channel and number, hence this sort. Ids were added
    // ascending, so front() is the lowest, and no id stands in two groups, so there are no ties.
    std::sort (duplicates.begin(), duplicates.end(),
               [] (const auto& a, const auto& b) { return a.ids.front() < b.ids.front(); });
    return duplicates;
}

juce::String describeDuplicateMessage (const DuplicateMessage& message)
{
    return describeControlMessage ({ message.typeCode, message.channel, message.number });
}

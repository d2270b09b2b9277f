#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/*  Controls of one mapping that send the same message, so that the software
    on the other end cannot tell them apart. Two controls send the same
    message when type, channel and number agree; a pitch bend carries no
    number, so two pitch controls on one channel are the same message.

    Reads only the mapping it is given; called on any thread.
*/

/** One message that several controls send, and those controls. */
struct DuplicateMessage
{
    int typeCode = 0; // 9 note, 11 cc, 12 program, 14 pitch
    int channel = 0;  // 1 to 16
    int number = 0;   // 0 to 127; 0 for pitch
    std::vector<int> ids;
};

/** The messages of a mapping document (as read by readMappingFile, or as
    built) that more than one control sends: each with its control ids in
    ascending order, the messages in the order of their first control.
*/
std::vector<DuplicateMessage> findDuplicateMessages (const juce::ValueTree& map);

/** "cc, channel 1, number 7" or "pitch, channel 2". */
juce::String describeDuplicateMessage (const DuplicateMessage& message);

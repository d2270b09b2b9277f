#pragma once

#include "Command.h"

#include <vector>

namespace ordo::cli
{
/** Every command of ordo, in the order 'ordo help' lists them; the help and
    the bash completion's test read the list from there. Built for each run,
    on its thread: the help names the settings file of this run's
    environment.
*/
std::vector<Command> commandTable();

/** The command of this word, or null. */
const Command* findCommand (const std::vector<Command>& table, const juce::String& word);
} // namespace ordo::cli

/*
 * Builds the list of commands by value and looks a word up in it by exact, case-sensitive
 * comparison. The run holds the list and passes it to the lookup, which hands back a pointer into
 * it.
 */
#include "CommandTable.h"

#include "commands/BlocksCommand.h"
#include "commands/CatalogueCommand.h"
#include "commands/DiffCommand.h"
#include "commands/ExportCommand.h"
#include "commands/FetchCommand.h"
#include "commands/HelpCommand.h"
#include "commands/IdentifyCommand.h"
#include "commands/LintCommand.h"
#include "commands/MonitorCommand.h"
#include "commands/PortsCommand.h"
#include "commands/RequestCommand.h"
#include "commands/SendCommand.h"
#include "commands/ShowCommand.h"
#include "commands/StreamCommand.h"
#include "commands/UpgradeCommand.h"
#include "commands/ValidateCommand.h"

namespace ordo::cli
{
std::vector<Command> commandTable()
{
    return {
        showCommand(),      exportCommand(), identifyCommand(), portsCommand(),   streamCommand(),  sendCommand(),
        validateCommand(),  lintCommand(),   diffCommand(),     monitorCommand(), requestCommand(), blocksCommand(),
        catalogueCommand(), fetchCommand(),  upgradeCommand(),  helpCommand(),
    };
}

// The pointer refers to an element of table, so the vector must outlive it and stay unchanged;
// passing a temporary would leave it dangling.
const Command* findCommand (const std::vector<Command>& table, const juce::String& word)
{
    for (const auto& command : table)
        if (command.word == word)
            return &command;

    return nullptr;
}
} // namespace ordo::cli

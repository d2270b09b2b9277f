#pragma once

#include "tools/ordo/OptionParser.h"

#include "model/MiraProX.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/*  What the commands that work on a mapping share: the mode keys, the
    factory mappings, a mapping file read as Load File reads it, and the
    unit's port. Called on the thread that runs the command.
*/
namespace ordo::cli
{
/** The keys of the modes whose mapping a command can show or write,
    "mackie, logic, pro-tools, user-defined".
*/
juce::String editableModeKeys();

/** The mode of exactly this key; a usage error for any other text. */
int parseEditableMode (const juce::String& key);

/** The four mappings as the editor builds them at start-up, in mode order, so
    that the shared message tables are in their start-up state; gives the one
    of this mode.
*/
juce::ValueTree factoryMappingOf (int mode);

/** A fresh device model, with the mapping to work on made current: the
    factory mapping of --mode, or the mapping file of --file.
*/
std::unique_ptr<MiraProX::Impl> modelFor (const OptionParser& options, const juce::String& command);

/** A mapping file read with the checks of Load File; a file that cannot be
    read fails the job, naming it as typed.
*/
juce::ValueTree mappingOfFile (const juce::String& path);

/** The port of --port NAME, or the first MiraPro or MiraEx port found; the
    job fails when there is none.
*/
juce::String unitPort (const OptionParser& options);

/** The device id, the product id the mapping stream carries. */
int deviceIdOption (const OptionParser& options);
} // namespace ordo::cli

#pragma once

#include "tools/ordo/OptionParser.h"

#include "upgrader/MidiInputHandler.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/*  What the firmware commands share: the product, the image's file or the
    firmware server and its catalogue entry, and the checks an image goes
    through before anything reaches a device. Called on the thread that runs
    the command.
*/
namespace ordo::cli
{
/** The product of --product ID, which the command needs. */
int productOption (const OptionParser& options, const juce::String& command);

/** The catalogue entry to take, counted from 1 (default 1). */
int entryOption (const OptionParser& options);

/** The file of --file FILE, which the command needs. */
juce::File fileOption (const OptionParser& options, const juce::String& command);

/** The run's blocks for a firmware file, refused as the run refuses it. */
std::vector<varo::LoaderStep> plannedRun (int productId, const juce::File& file);

/** The server of --server URL; without a URL, or without --server, the one
    the settings file names.
*/
juce::URL serverOption (const OptionParser& options);

/** The server's catalogue entries for the product. */
juce::ValueTree catalogueFor (int productId, const juce::URL& baseUrl);

/** Downloads catalogue entry N (from 1) into the file, refusing an image the
    upgrade would refuse. The file is replaced only by an image that passed
    every check; a failure leaves it as it was.
*/
void downloadEntry (int entry, int productId, const juce::URL& baseUrl, const juce::File& out);

/** A message as upper-case hex bytes, "F0 1D 03 F7". */
juce::String hexOf (const juce::MidiMessage& message);
} // namespace ordo::cli

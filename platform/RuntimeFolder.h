#pragma once

#include <juce_core/juce_core.h>

/*  The user's private folders for files that live only while programs run:
    the virtual MIDI ports (ordo-midi), the editor's single-instance socket
    (ordo). One rule for where they are and when they may be used, since a
    file found there is trusted to come from a program of this user.

    Called on any thread; keeps no state (the folder itself is the state).
*/
namespace ordo
{
/** The private folder `name`: $XDG_RUNTIME_DIR/<name>, or /tmp/<name>-<uid>
    when XDG_RUNTIME_DIR is not set or empty. With create, a missing folder
    is made (mode 0700, whatever the umask). Returns an invalid File when the
    folder is missing, is a symbolic link or not a folder, is not owned by
    this user, or is open to group or others: nobody else may place files
    where ours are found.
*/
juce::File getRuntimeFolder (const juce::String& name, bool create);
} // namespace ordo

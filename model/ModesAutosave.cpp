/*
 * Gathers a burst of tree changes into one call of the save function: a change marks the modes
 * unsaved and sets the timer, whose callback clears the mark and saves.
 */
#include "ModesAutosave.h"

ModesAutosave::ModesAutosave (juce::ValueTree& modesToWatch, std::function<void()> saveTheModes)
    : modes (modesToWatch)
    , save (std::move (saveTheModes))
{
    modes.addListener (this);
}

ModesAutosave::~ModesAutosave()
{
    modes.removeListener (this);
}

void ModesAutosave::changed()
{
    const auto now = juce::Time::getMillisecondCounter();

    if (! unsaved)
    {
        unsaved = true;
        firstUnsavedChange = now;
    }

    // Each change restarts the wait, but no change waits longer than the
    // longest wait.
    const auto waited = (int) (now - firstUnsavedChange);
    // A change 600 ms after the first unsaved one waits 150 ms, not 250.
    startTimer (juce::jmax (1, juce::jmin (quietMilliseconds, maxWaitMilliseconds - waited)));
}

void ModesAutosave::timerCallback()
{
    saveIfNeeded();
}

void ModesAutosave::saveIfNeeded()
{
    stopTimer();

    // The mark is cleared before save() runs, so a change made meanwhile counts as new.
    if (! std::exchange (unsaved, false))
        return;

    save();
}

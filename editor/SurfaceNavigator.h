#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

/*  Where an arrow key leads on the surface picture: from the selected
    control to the nearest control in that direction, judged by where the
    controls are on the screen. A control counts as lying in a direction when
    its centre is further that way and no further off to the side than twice
    as far as it is ahead, so that Up at the top of a column stays put rather
    than jumping across the picture. Among those, the one with the least
    distance ahead plus twice the distance to the side wins: a control in
    line beats a nearer one off to the side.

    Pure geometry on the bounds it is given; any thread.
*/
class SurfaceNavigator
{
public:
    enum class Direction
    {
        left,
        right,
        up,
        down
    };

    /** A control and its bounds, all in one coordinate space (the screen's). */
    struct Place
    {
        juce::Component* control = nullptr;
        juce::Rectangle<int> bounds;
    };

    /** The control an arrow leads to from the place at index from; -1 when
        nothing lies that way (the selection stays).
    */
    static int findNeighbour (const std::vector<Place>& places, int from, Direction direction);

    /** The direction of an arrow key without modifiers; nothing for any other key. */
    static std::optional<Direction> directionOf (const juce::KeyPress& key);
};

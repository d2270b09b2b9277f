/*
 * Scores each place by the offset of its centre from the starting one and keeps the lowest score;
 * a separate lookup maps arrow keys to directions. The result is an index into the caller's list,
 * so that list must keep its order until the index is used.
 */
#include "SurfaceNavigator.h"

int SurfaceNavigator::findNeighbour (const std::vector<Place>& places, int from, Direction direction)
{
    if (! juce::isPositiveAndBelow (from, (int) places.size()))
        return -1;

    const auto start = places[(size_t) from].bounds.toFloat().getCentre();
    int best = -1;
    float bestScore = 0.0f;

    for (int i = 0; i < (int) places.size(); ++i)
    {
        if (i == from)
            continue;

        const auto offset = places[(size_t) i].bounds.toFloat().getCentre() - start;
        const auto horizontal = direction == Direction::left || direction == Direction::right;
        // Screen y grows downwards, so up and left take the minus: a key 40 pixels higher has
        // offset.y = -40 and lies 40 ahead.
        const auto sign = direction == Direction::left || direction == Direction::up ? -1.0f : 1.0f;
        const auto ahead = sign * (horizontal ? offset.x : offset.y);
        const auto aside = std::abs (horizontal ? offset.y : offset.x);

        // At least a pixel ahead: a fader's centre is half a pixel right of
        // the keys above it, and they stay one column.
        if (ahead < 1.0f || aside > 2.0f * ahead)
            continue;

        // A control 64 straight ahead scores 64; one 40 ahead and 30 aside scores 100 and loses,
        // though it is nearer.
        const auto score = ahead + 2.0f * aside;

        // On equal scores the earlier place in the list stays.
        if (best < 0 || score < bestScore)
        {
            best = i;
            bestScore = score;
        }
    }

    return best;
}

std::optional<SurfaceNavigator::Direction> SurfaceNavigator::directionOf (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return std::nullopt;

    const std::pair<int, Direction> arrows[] = { { juce::KeyPress::leftKey, Direction::left },
                                                 { juce::KeyPress::rightKey, Direction::right },
                                                 { juce::KeyPress::upKey, Direction::up },
                                                 { juce::KeyPress::downKey, Direction::down } };

    for (const auto& [code, direction] : arrows)
        if (key.getKeyCode() == code)
            return direction;

    return std::nullopt;
}

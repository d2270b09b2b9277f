/*
 * Redraws one terminal line whenever the status or the progress is set, from the last value of
 * each, and ends that line on destruction if it was ever drawn.
 */
#include "TerminalProgressBar.h"

#include <ostream>

namespace ordo::cli
{
TerminalProgressBar::TerminalProgressBar (int productId, std::ostream& output)
    : product (productId)
    , out (output)
{
}

TerminalProgressBar::~TerminalProgressBar()
{
    if (barShown)
        out << std::endl;
}

void TerminalProgressBar::setStatusText (const juce::String& text)
{
    status = text;
    draw();
}

void TerminalProgressBar::setUpgradeProgress (int done, int total)
{
    fraction = total > 0 ? (double) done / (double) total : 0.0;
    draw();
}

void TerminalProgressBar::draw()
{
    constexpr int width = 40;
    // 1 of 3 gives 13 "#", 27 "." and 33%; the limit keeps both repeat counts from going negative.
    const auto filled = juce::jlimit (0, width, juce::roundToInt (fraction * width));
    out << "\r[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (".", width - filled)
        << "] " << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
        << status.paddedRight (' ', 16) << std::flush;
    barShown = true;
}
} // namespace ordo::cli

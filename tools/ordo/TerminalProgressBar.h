#pragma once

#include "upgrader/MidiInputHandler.h"

#include <iosfwd>

namespace ordo::cli
{
/** Shows an upgrade run on the terminal: the status texts, and a progress
    bar that fills the way the upgrader page's last fifth does, redrawn in
    place on one line. Called on the run's thread.
*/
class TerminalProgressBar final : public varo::UpgradeHandlerOwner
{
public:
    TerminalProgressBar (int productId, std::ostream& output);
    ~TerminalProgressBar() override;

    void setStatusText (const juce::String& text) override;
    void setUpgradeProgress (int done, int total) override;
    varo::ProductId getCurrentProduct() const override { return product; }

    TerminalProgressBar (const TerminalProgressBar&) = delete;
    TerminalProgressBar& operator= (const TerminalProgressBar&) = delete;

private:
    void draw();

    varo::ProductId product;
    std::ostream& out;
    juce::String status;
    double fraction = 0.0;
    bool barShown = false;
};
} // namespace ordo::cli

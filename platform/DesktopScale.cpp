#include "DesktopScale.h"

#include <cmath>

namespace ordo
{
namespace
{
constexpr double baseDpi = 96.0;

/** The scale when plausible. */
std::optional<double> plausible (double scale)
{
    if (! std::isfinite (scale) || scale < DesktopScale::smallest || scale > DesktopScale::largest)
        return std::nullopt;

    return scale;
}

/** A plain decimal number: digits, at most one point; nothing else. */
std::optional<double> decimal (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || trimmed.length() > 16 || ! trimmed.containsOnly ("0123456789.") ||
        trimmed.indexOfChar ('.') != trimmed.lastIndexOfChar ('.') || trimmed == ".")
        return std::nullopt;

    return trimmed.getDoubleValue();
}

std::optional<double> fromXSettings (const std::vector<XSettings::Setting>& settings)
{
    std::optional<double> scale;

    if (const auto* dpi = XSettings::findInteger (settings, "Xft/DPI"))
        scale = plausible ((double) dpi->integer / 1024.0 / baseDpi);

    if (const auto* window = XSettings::findInteger (settings, "Gdk/WindowScalingFactor"))
        if (const auto windowScale = plausible ((double) window->integer))
            scale = scale.has_value() ? std::max (*scale, *windowScale) : *windowScale;

    return scale;
}

std::optional<double> fromEnvironment (const juce::String& gdkScale, const juce::String& gdkDpiScale)
{
    if (gdkScale.isEmpty() && gdkDpiScale.isEmpty())
        return std::nullopt;

    double scale = 1.0;

    if (gdkScale.isNotEmpty())
    {
        const auto whole = decimal (gdkScale);

        if (! whole.has_value() || gdkScale.containsChar ('.'))
            return std::nullopt;

        scale = *whole;
    }

    if (gdkDpiScale.isNotEmpty())
    {
        const auto text = decimal (gdkDpiScale);

        if (! text.has_value())
            return std::nullopt;

        scale *= *text;
    }

    return plausible (scale);
}
} // namespace

juce::String DesktopScale::xftDpiResource (const juce::String& resources)
{
    juce::String value;

    // The last line wins, as in the X resource database.
    for (const auto& line : juce::StringArray::fromLines (resources))
    {
        const auto colon = line.indexOfChar (':');

        if (colon > 0 && line.substring (0, colon).trim() == "Xft.dpi")
            value = line.substring (colon + 1).trim();
    }

    return value;
}

DesktopScale DesktopScale::from (const Sources& sources)
{
    const auto found = [] (double stated, const char* where)
    {
        // An eighth is 12 dpi.
        return DesktopScale { std::round (stated * 8.0) / 8.0, where };
    };

    if (sources.xsettings.has_value())
        if (const auto scale = fromXSettings (*sources.xsettings))
            return found (*scale, "XSETTINGS");

    if (const auto dpi = decimal (xftDpiResource (sources.resources)))
        if (const auto scale = plausible (*dpi / baseDpi))
            return found (*scale, "Xft.dpi");

    if (const auto scale = fromEnvironment (sources.gdkScale, sources.gdkDpiScale))
        return found (*scale, "GDK_SCALE");

    return { 1.0, "none" };
}
} // namespace ordo

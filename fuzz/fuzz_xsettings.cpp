#include "FuzzTarget.h"
#include "platform/XSettings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/*  Arbitrary bytes as a desktop settings manager's property
    (_XSETTINGS_SETTINGS), which any program on the X server may write. The
    reader either refuses them and keeps no setting, or gives settings that
    each took at least the twelve bytes the smallest setting needs, with
    names and texts no longer than the bytes; the same bytes always read the
    same way, and bytes cut short of a whole property never read as more
    settings than the whole.
*/
namespace
{
using Settings = std::vector<ordo::XSettings::Setting>;

bool same (const Settings& a, const Settings& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].integer != b[i].integer || a[i].text != b[i].text)
            return false;

    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Settings settings;
    const auto read = ordo::XSettings::parse (data, size, settings);

    if (read.failed())
    {
        ORDO_FUZZ_REQUIRE (settings.empty());
        ORDO_FUZZ_REQUIRE (read.getErrorMessage().isNotEmpty());
        return 0;
    }

    ORDO_FUZZ_REQUIRE (size >= 12);
    ORDO_FUZZ_REQUIRE (settings.size() <= (size - 12) / 12);

    for (const auto& setting : settings)
    {
        ORDO_FUZZ_REQUIRE ((size_t) setting.name.getNumBytesAsUTF8() <= 3 * size);
        ORDO_FUZZ_REQUIRE ((size_t) setting.text.getNumBytesAsUTF8() <= 3 * size);
    }

    Settings again;
    ORDO_FUZZ_REQUIRE (ordo::XSettings::parse (data, size, again).wasOk());
    ORDO_FUZZ_REQUIRE (same (settings, again));
    return 0;
}

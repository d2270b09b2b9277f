#include "FuzzTarget.h"
#include "upgrader/FirmwareCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

/*  Arbitrary bytes as the body of a firmware download, told from an image
    (describeNonImage), as it came and with a control byte added at its end.
    Whatever the bytes, the verdict is one of the four texts; a body is only
    refused as a JSON document or as text when it is text to its last byte.
*/
namespace
{
bool isVerdict (const juce::String& what)
{
    return what.isEmpty() || what == "a web page" || what == "a JSON document" || what == "text";
}

bool opensWithWideByteOrderMark (const std::uint8_t* data, std::size_t size)
{
    return size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF) ||
                         (size >= 4 && data[0] == 0x00 && data[1] == 0x00 && data[2] == 0xFE && data[3] == 0xFF));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock body (data, size);
    const auto what = varo::describeNonImage ({}, body);
    ORDO_FUZZ_REQUIRE (isVerdict (what));

    if (opensWithWideByteOrderMark (data, size))
        return 0;

    // Without a UTF-16 or UTF-32 mark a body is read as UTF-8, which has no
    // NUL and no control byte but tab, line feed and carriage return: with a
    // NUL in it, or one control byte added at its end, it is no longer text
    // throughout.
    const auto refusedAsText = [] (const juce::String& verdict)
    { return verdict == "a JSON document" || verdict == "text"; };

    if (size > 0 && std::memchr (data, 0, size) != nullptr)
        ORDO_FUZZ_REQUIRE (! refusedAsText (what));

    auto withControlByte = body;
    withControlByte.append ("\x01", 1);
    ORDO_FUZZ_REQUIRE (! refusedAsText (varo::describeNonImage ({}, withControlByte)));

    return 0;
}

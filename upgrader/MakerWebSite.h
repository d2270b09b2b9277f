#pragma once

namespace varo
{
/*  The maker's web site: the About box links to it, and the upgrader sends
    the user there for a firmware image when no firmware server is used. A
    constant, read from any thread.
*/
inline constexpr const char* makerWebSite = "https://www.varo-pro-audio.example/";
} // namespace varo

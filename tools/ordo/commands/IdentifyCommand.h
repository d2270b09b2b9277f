#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo identify: the product behind MIDI port names. */
Command identifyCommand();
} // namespace ordo::cli

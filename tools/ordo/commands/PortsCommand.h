#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo ports: the MIDI ports and the products they stand for. */
Command portsCommand();
} // namespace ordo::cli

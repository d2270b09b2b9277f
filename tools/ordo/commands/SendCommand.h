#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo send: a mapping sent to the unit, as Send Data sends it. */
Command sendCommand();
} // namespace ordo::cli

#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo show: the factory mapping of a mode, one control per line. */
Command showCommand();
} // namespace ordo::cli

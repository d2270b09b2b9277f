#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo export: the factory mapping of a mode as a mapping file. */
Command exportCommand();
} // namespace ordo::cli

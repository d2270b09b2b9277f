#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo fetch: a firmware image downloaded from the firmware server. */
Command fetchCommand();
} // namespace ordo::cli

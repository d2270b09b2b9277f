#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo blocks: the loader messages of a firmware upgrade, without sending. */
Command blocksCommand();
} // namespace ordo::cli

#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo request: the upgrade-mode request for a product. */
Command requestCommand();
} // namespace ordo::cli

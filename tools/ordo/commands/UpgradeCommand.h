#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo upgrade: a device's firmware written with a progress bar. */
Command upgradeCommand();
} // namespace ordo::cli

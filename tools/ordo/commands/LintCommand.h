#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo lint: the controls of a mapping file that send the same message. */
Command lintCommand();
} // namespace ordo::cli

#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo diff: the controls whose message differs between two mappings. */
Command diffCommand();
} // namespace ordo::cli

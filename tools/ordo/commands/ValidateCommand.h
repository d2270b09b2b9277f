#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo validate: a mapping file checked as Load File checks it. */
Command validateCommand();
} // namespace ordo::cli

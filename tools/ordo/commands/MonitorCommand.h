#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo monitor: the messages the unit sends, with the controls that send them. */
Command monitorCommand();
} // namespace ordo::cli

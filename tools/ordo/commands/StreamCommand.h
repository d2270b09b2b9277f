#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo stream: the messages Send Data would send, without sending. */
Command streamCommand();
} // namespace ordo::cli

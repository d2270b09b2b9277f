#pragma once

#include "tools/ordo/Command.h"

namespace ordo::cli
{
/** ordo catalogue: the firmware the firmware server offers for a product. */
Command catalogueCommand();
} // namespace ordo::cli

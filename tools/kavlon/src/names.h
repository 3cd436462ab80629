// names.h - the names that loggers and labs give the quantities in their
// files' headers, beside the tool's own (p, T, rh).
#pragma once

#include <optional>
#include <string_view>

#include "quantity.h"

namespace kcli {

// Quantity names in loggers' headers for p, T and rh: English, German,
// French, Italian and Spanish, each name of one quantity only ("HR" and
// "UR", which are also hours and other things, are left to --map).
std::optional<Q> quantity_alias(std::string_view name);

}  // namespace kcli

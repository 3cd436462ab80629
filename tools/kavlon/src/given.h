// given.h - the quantities a subcommand is given: its options read into
// values and units, and the header's columns; the NAME=VALUE of --map and
// --unit.
#pragma once

#include <string>
#include <utility>

#include "options.h"

namespace kcli {

// The values of the quantity options and the input's columns (one of them
// for a quantity, both refused but by verify).
Gathered gather(const Sub& s, const Input* input, const Context& ctx);
// "NAME=VALUE" of --map and --unit.
std::pair<std::string, std::string> key_value(const std::string& opt, const std::string& text);
// The quantity of s that --map or --unit names (a did-you-mean otherwise).
Q input_quantity(const Sub& s, const std::string& opt, const std::string& name);

}  // namespace kcli

// errors.h - the two kinds of failure of the tool, each with its exit status.
#pragma once

#include <stdexcept>

namespace kcli {

// A failure to read or write a file (exit status 1).
struct IoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Bad input from the user: options, columns, numbers, units (exit status 2).
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace kcli

// slips.h - the warnings of a run: a value that looks like a unit slip, and
// the other things a run computes anyway but a person should see.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"
#include "quantity.h"
#include "run.h"

namespace kcli {

// Warnings: printed at once or (per column) at the end with a count; with
// --strict each is an error instead.  All are kept for the run's record.
class Warnings {
  public:
    Warnings(const std::string& command, bool strict) : command_(command), strict_(strict) {}
    // tail: what the warning adds ("; computed anyway"), left out under --strict.
    void warn(const std::string& msg, const std::string& tail = {}) {
        if (strict_) throw InputError(msg + " (--strict makes this an error)");
        std::fprintf(stderr, "%s: warning: %s%s\n", command_.c_str(), msg.c_str(), tail.c_str());
        all_.push_back(msg + tail);
    }
    const std::vector<std::string>& all() const { return all_; }

  private:
    std::string command_;
    bool strict_;
    std::vector<std::string> all_;
};

// An option's value as messages show it: "-5 hPa", "50" (a fraction).
std::string option_value(Q q, const Given& g);
// A value that no state of air has (p < 0, T < 0 K, a humidity < 0): its
// condition and why; nothing for one that some state has.  The exports
// compute what they are given; the tool warns, and --strict refuses.
std::optional<Slip> impossible(Q q, double si);

// The warning of an option's value that looks like a unit slip.
std::string slip_option_message(Q q, const Given& g, const Slip& s);

// Per column: the count of rows whose value looks like a unit slip.
struct ColumnSlip {
    long count = 0;
    std::string first;  // place and value of the first
    Slip slip;
};

// The slips of each column, counted over the batch's rows: one warning a
// column (a slip of every row, such as a unit of a column of fractions, only
// when every row has it).
void warn_unit_slips(Warnings& warnings, const Input& in, const std::vector<ColumnSlip>& slips,
                     long rows);
// A T column that reads like a humidity beside an rh column that reads like
// a temperature.  range: the lowest and highest T in C, and rh in %.
void warn_swapped_columns(Warnings& warnings, const Input& in,
                          const std::pair<double, double> (&range)[2], long rows);

// The impossible values of each column, counted over the rows.
void warn_impossible(Warnings& warnings, const Input& in, const std::vector<ColumnSlip>& counts,
                     long rows);

}  // namespace kcli

// unc_options.h - the uncertainty options of a subcommand (--u-X, --U-X
// with --k-X, --dist-X, --dof-X, --corr, --coverage, --mc, ...) read against
// its job.
#pragma once

#include "options.h"

namespace kcli {

// Each --u-X in a unit of X's kind, as a difference (no offset of the
// Celsius scale); what the job does not read, or the format cannot show,
// is refused.
UncSettings uncertainty_settings(const Sub& s, const Gathered& g, const Job& job, Format format,
                                 const Input* input);

}  // namespace kcli

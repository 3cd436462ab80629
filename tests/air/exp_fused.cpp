// exp_fused.cpp - kavlon::Exp as a translation unit compiled with -mfma
// sees it: its fast path with fused multiply-adds (air/exp.h), the exp of
// the exports' fused routines.  For the MPFR test, which calls it only where
// the processor has FMA.
#include "air/exp.h"

namespace kavlon_test {

static_assert(KAVLON_EXP_FUSED, "exp_fused.cpp is compiled with -mfma");

double FusedExp(double x) { return kavlon::Exp(x); }

}  // namespace kavlon_test

// log_fallback.h - the scalar path of the vector logarithm, for the lanes
// whose argument is not a positive normal double.
#pragma once

namespace kavlon::kernels {

// LogLaneFallback - kavlon::Log(x) for zero, a subnormal, a negative number,
// an infinity or NaN.  Compiled for the baseline processor in a file of its
// own (log_fallback.cpp), so the per-target kernel code calls it rather than
// compiling scalar code itself.
double LogLaneFallback(double x);

}  // namespace kavlon::kernels

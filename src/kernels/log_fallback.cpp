// log_fallback.cpp - the scalar path of the vector logarithm (log_fallback.h).
#include "kernels/log_fallback.h"

#include "air/log.h"

namespace kavlon::kernels {

double LogLaneFallback(double x) { return Log(x); }

}  // namespace kavlon::kernels

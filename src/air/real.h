// real.h - the operations of the formula templates beyond + - * /, for the
// double type, and the one NaN that the library writes.
//
// The formulas of src/air and src/flow are templates over their arithmetic
// type Real.  Besides + - * / between two Reals and between a Real and a
// double constant (either order), unary minus and Real(c), a constant, they
// use only Exp(x), Sqrt(x) and Min(x, c), and the humidity formulas
// (humidity.h) also Log(x) and ValueOf(x), called unqualified: for double
// these are kavlon::Exp (exp.h, correctly rounded), kavlon::Log (log.h),
// Sqrt, Min and ValueOf below; another arithmetic type (a vector lane, a
// number with derivatives) brings its own overloads in its own namespace,
// found by argument-dependent lookup.  The tests of an argument
// (LFEStatusOf, flow/lfe.h) use Abs(x), x >= c, the comparison of a mode
// with an integer, | between two such results and Choose(condition, a, b),
// so that a vector decides per lane.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "exp.h"
#include "log.h"

// KAVLON_INLINE - the formulas and the composite routines are built into
// each caller, whole: an export, a numpy loop, a benchmark's floor is one
// compiled routine for the whole state, with no call between the mole
// fraction and the quantities made from it (a call there adds its latency
// to every result).
#define KAVLON_INLINE inline __attribute__((always_inline))

namespace kavlon {

// Sqrt - the square root, correctly rounded (IEEE 754).
KAVLON_INLINE double Sqrt(double x) { return std::sqrt(x); }

// Min - the cap of a result: c where x > c, else x.  A NaN x is not above c
// and passes as it is (so do -0 and every x at or below c).
KAVLON_INLINE double Min(double x, double c) { return x > c ? c : x; }

// Abs - |x|, the sign bit cleared.
KAVLON_INLINE double Abs(double x) { return std::fabs(x); }

// Choose - a where the condition holds, else b.
template <typename T>
KAVLON_INLINE T Choose(bool condition, T a, T b) {
    return condition ? a : b;
}

// ValueOf - the double value of a number: x itself.  A formula that chooses
// between two coefficient sets by the value of a temperature asks it here
// (a number with derivatives gives its value, its derivatives those of the
// branch taken).
KAVLON_INLINE double ValueOf(double x) { return x; }

// The one NaN that a computing export writes: quiet, positive, zero payload.
inline constexpr std::uint64_t QuietNaNBits = 0x7FF8000000000000u;
inline constexpr double QuietNaN = std::bit_cast<double>(QuietNaNBits);

// WriteResult - *out = x, any NaN written as QuietNaN.
//   notes:    IEEE 754 leaves the sign and payload of a NaN result open: on
//             x86 an invalid operation gives 0xFFF8000000000000, on AArch64
//             0x7FF8000000000000, and where two NaNs meet one of them is
//             kept, which one depending on the compiled code.  Every result
//             an export writes passes here, so that every build, every
//             composite export against its single ones and every caller of
//             these routines (the Python ufuncs) write the same bits, NaN
//             included.  x == x is a quiet comparison: it raises no flag for
//             a quiet NaN.
KAVLON_INLINE void WriteResult(double* out, double x) { *out = x == x ? x : QuietNaN; }

}  // namespace kavlon

// computing_variants.cpp - the routines of the thirteen computing exports (computing_exports.h)
// as functions of kavlon::frame::KAVLON_ENTRIES_VARIANT, for exports that are
// chosen once at load (exports.cpp).  Built twice from this one source:
//
//   baseline  the build's own instruction set (x86-64: SSE2);
//   fused     with -mfma: kavlon::Exp's fast path uses fused multiply-adds
//             (air/exp.h).  Nothing else in it is fused: -ffp-contract=off
//             holds here as everywhere, so every other operation is the
//             same IEEE operation in the same order, only VEX-encoded.
//
// The two give the same doubles for every input (exp is correctly rounded
// however it is reached; tests/frame/entries_test compares them bit for bit).
// Every function that the fused object defines for the linker lies in a
// namespace of its own (kavlon::frame::fused, and kavlon::fused for exp), so
// that none of its code can be the copy of an inline function that the
// linker keeps for the baseline callers (tests/frame: entries_objects).
#include "frame/computing_exports.h"

#ifndef KAVLON_ENTRIES_VARIANT
#error "computing_variants.cpp is built with KAVLON_ENTRIES_VARIANT=baseline or fused"
#endif

namespace kavlon::frame::KAVLON_ENTRIES_VARIANT {

#define KAVLON_DEFINE_ENTRY(name, parameters, arguments, fenced) \
    KavlonStatus KAVLON_CALL name parameters KAVLON_ENTRY(name, parameters, arguments, fenced)
KAVLON_COMPUTING_EXPORTS(KAVLON_DEFINE_ENTRY)
#undef KAVLON_DEFINE_ENTRY

}  // namespace kavlon::frame::KAVLON_ENTRIES_VARIANT

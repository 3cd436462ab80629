// computing_exports.h - the thirteen exports that compute, as the library runs them:
// the floating-point guard (fp/fpenv.h), the fence that keeps every
// operation on the arguments after it, and the body of export_bodies.h, which the
// compiler builds into the function that expands KAVLON_ENTRY: one compiled
// routine per export, the whole state in it.
//
// KAVLON_COMPUTING_EXPORTS(X) calls X(name, parameters, arguments, fenced)
// once per export: the export's name, its parenthesised parameter list, the
// same names as an argument list, and the doubles that pass the fence (the
// inputs; not the mode of LFEQall, not the out-pointers).  exports.cpp and
// computing_variants.cpp expand it: the exports themselves, and where the exports are
// chosen at load (x86 and x86-64: one routine built without and one with
// fused multiply-add for exp) the two routines of each export.
// NozzleSetCalConditions, NozzleGetCalConditions and Info compute nothing
// and are defined in exports.cpp alone.
#pragma once

#include "fp/fpenv.h"
#include "frame/export_bodies.h"
#include "kavlon.h"

// clang-format off
#define KAVLON_COMPUTING_EXPORTS(X)                                                               \
    X(DensityAir, (double p, double T, double rh, double* rho), (p, T, rh, rho), (p, T, rh))      \
    X(DensityAir2, (double p, double t, double rh, double* rho), (p, t, rh, rho), (p, t, rh))     \
    X(DensityAirH, (double p, double T, double rh_h, double p_h, double T_h, double* rho),        \
      (p, T, rh_h, p_h, T_h, rho), (p, T, rh_h, p_h, T_h))                                        \
    X(ViscosityDryAirKW, (double T, double* eta), (T, eta), (T))                                  \
    X(ViscosityDryAirKW2, (double t, double* eta), (t, eta), (t))                                 \
    X(ViscosityHumAirKW, (double p, double T, double rh, double* eta), (p, T, rh, eta),           \
      (p, T, rh))                                                                                 \
    X(ViscosityHumAirKW2, (double p, double t, double rh, double* eta), (p, t, rh, eta),          \
      (p, t, rh))                                                                                 \
    X(ViscosityHumAirKWH, (double p, double T, double Th, double rh, double* eta),                \
      (p, T, Th, rh, eta), (p, T, Th, rh))                                                        \
    X(NozzleQvPTB, (double p, double T, double rh, double K, double k, double* Qv),              \
      (p, T, rh, K, k, Qv), (p, T, rh, K, k))                                                     \
    X(NozzleQmPTB, (double p, double T, double rh, double K, double k, double* Qm),              \
      (p, T, rh, K, k, Qm), (p, T, rh, K, k))                                                     \
    X(NozzleQnPTB, (double p, double T, double rh, double p_n, double T_n, double rh_n,          \
                    double K, double k, double* Qn),                                              \
      (p, T, rh, p_n, T_n, rh_n, K, k, Qn), (p, T, rh, p_n, T_n, rh_n, K, k))                     \
    X(NozzleQallPTB, (double p, double T, double rh, double p_n, double T_n, double rh_n,        \
                      double K, double k, double* Qv, double* Qm, double* Qn),                    \
      (p, T, rh, p_n, T_n, rh_n, K, k, Qv, Qm, Qn), (p, T, rh, p_n, T_n, rh_n, K, k))             \
    X(LFEQall, (double dp, double p, double T, double rh, double p_n, double T_n, double rh_n,   \
                int32_t mode, double s, double d, double c0, double c1, double c2, double c3,     \
                double* Qv, double* Qm, double* Qn),                                              \
      (dp, p, T, rh, p_n, T_n, rh_n, mode, s, d, c0, c1, c2, c3, Qv, Qm, Qn),                     \
      (dp, p, T, rh, p_n, T_n, rh_n, s, d, c0, c1, c2, c3))
// clang-format on

// KAVLON_ENTRY(name, parameters, arguments, fenced) - the body of one export,
// after its parameter list: guard, fence, calls::name.
#define KAVLON_ENTRY(name, parameters, arguments, fenced) \
    {                                                     \
        const ::kavlon::FpEnvGuard guard;                 \
        ::kavlon::FpEnvFence fenced;                      \
        return ::kavlon::calls::name arguments;           \
    }

// The two routines of each computing export where the exports are chosen at
// load (computing_variants.cpp, built twice).
#define KAVLON_DECLARE_ENTRY(name, parameters, arguments, fenced) \
    KavlonStatus KAVLON_CALL name parameters;
namespace kavlon::frame::baseline {
KAVLON_COMPUTING_EXPORTS(KAVLON_DECLARE_ENTRY)
}
namespace kavlon::frame::fused {
KAVLON_COMPUTING_EXPORTS(KAVLON_DECLARE_ENTRY)
}
#undef KAVLON_DECLARE_ENTRY

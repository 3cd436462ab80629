// fuzz_flow - the six nozzle exports and LFEQall over arbitrary doubles,
// modes and floating-point environments.
//
// The first byte picks the nozzle group or LFEQall (bit 0) and a host's
// environment (the bits above); the rest are arguments.  Checked:
//  - the nozzle exports return 0 and write their results; NozzleQallPTB
//    writes exactly what NozzleQvPTB, NozzleQmPTB and NozzleQnPTB give;
//    Qm = Qv*rho and Qn = (Qv*rho)/rho_n with rho, rho_n from DensityAir;
//  - NozzleGetCalConditions reports the two doubles last stored, bit for bit
//    (a NaN as the one quiet NaN), and storing them changes no flow;
//  - LFEQall returns -400 for a mode other than 0 and 1, else -500 for a
//    divisor d with |d| < 2^-52 or NaN, else 0; on a non-zero status none of
//    its three out-doubles is touched; on 0 all three are written and
//    Qn = Qm/rho_n, with Qm = rho*Qv (mode 0) or Qv = Qm/rho (mode 1);
//  - no call changes the caller's floating-point control settings;
//  - with the environment guarded (GuardedEnvironment), every status and
//    result under a host's environment is the one of the default
//    environment, and no call traps.
//
// Every result is compared bit for bit, and every NaN written must be the
// one quiet NaN 0x7FF8000000000000: the relations through the harness's own
// arithmetic (Qm = Qv*rho, Qn = (Qv*rho)/rho_n, LFEQall's Qm = rho*Qv, ...)
// take a NaN of that arithmetic for it, whatever sign and payload the
// processor gives it.
#include <initializer_list>

#include "fuzz_input.h"
#include "kavlon.h"

using namespace kavlon_fuzz;

namespace {

// Whether the exports give their results whatever the caller's
// floating-point environment.
constexpr bool GuardedEnvironment = true;

constexpr std::uint64_t DivisorLimitBits = 0x3CB0000000000000ull;  // 2^-52

// ---- Nozzle ----------------------------------------------------------------

struct NozzleArgs {
    double p, T, rh, pn, Tn, rhn, K, k, pCal, TCal;
};

enum NozzleResult {
    Rho,
    RhoN,
    Qv,
    Qm,
    Qn,
    AllQv,
    AllQm,
    AllQn,
    CalP,
    CalT,
    AgainQv,
    AgainQm,
    AgainQn,
    NozzleResultCount
};
constexpr const char* NozzleNames[NozzleResultCount] = {
    "DensityAir",
    "DensityAir (normal state)",
    "NozzleQvPTB",
    "NozzleQmPTB",
    "NozzleQnPTB",
    "NozzleQallPTB Qv",
    "NozzleQallPTB Qm",
    "NozzleQallPTB Qn",
    "NozzleGetCalConditions pressure",
    "NozzleGetCalConditions temperature",
    "NozzleQallPTB Qv after NozzleSetCalConditions",
    "NozzleQallPTB Qm after NozzleSetCalConditions",
    "NozzleQallPTB Qn after NozzleSetCalConditions"};

struct NozzleResults {
    double value[NozzleResultCount];
};

// Calls whose every out-double must be written, with status 0.
template <typename Call>
void Written(const char* name, double* const* outs, int count, Call call) {
    for (int i = 0; i < count; ++i)
        *outs[i] = FromBits(PoisonBits);
    const KavlonStatus status = Watched(name, call);
    Check(status == StatusOk, "status 0", name);
    for (int i = 0; i < count; ++i) {
        Check(Bits(*outs[i]) != PoisonBits, "result written", name);
        CheckNaN(*outs[i], name);
    }
}

NozzleResults CallNozzle(const NozzleArgs& x) {
    NozzleResults r;
    double* v = r.value;
    {
        double* o[] = {&v[Rho]};
        Written("DensityAir", o, 1, [&] { return DensityAir(x.p, x.T, x.rh, o[0]); });
    }
    {
        double* o[] = {&v[RhoN]};
        Written("DensityAir", o, 1, [&] { return DensityAir(x.pn, x.Tn, x.rhn, o[0]); });
    }
    {
        double* o[] = {&v[Qv]};
        Written("NozzleQvPTB", o, 1, [&] { return NozzleQvPTB(x.p, x.T, x.rh, x.K, x.k, o[0]); });
    }
    {
        double* o[] = {&v[Qm]};
        Written("NozzleQmPTB", o, 1, [&] { return NozzleQmPTB(x.p, x.T, x.rh, x.K, x.k, o[0]); });
    }
    {
        double* o[] = {&v[Qn]};
        Written("NozzleQnPTB", o, 1,
                [&] { return NozzleQnPTB(x.p, x.T, x.rh, x.pn, x.Tn, x.rhn, x.K, x.k, o[0]); });
    }
    {
        double* o[] = {&v[AllQv], &v[AllQm], &v[AllQn]};
        Written("NozzleQallPTB", o, 3, [&] {
            return NozzleQallPTB(x.p, x.T, x.rh, x.pn, x.Tn, x.rhn, x.K, x.k, o[0], o[1], o[2]);
        });
    }
    // The calibration conditions are stored and reported, never used.
    Check(Watched("NozzleSetCalConditions",
                  [&] { return NozzleSetCalConditions(x.pCal, x.TCal); }) == StatusOk,
          "status 0", "NozzleSetCalConditions");
    // Any double may be stored, the poison too: here the outputs start as
    // the stored doubles with their last bit flipped.
    v[CalP] = FromBits(Bits(x.pCal) ^ 1);
    v[CalT] = FromBits(Bits(x.TCal) ^ 1);
    Check(Watched("NozzleGetCalConditions",
                  [&] { return NozzleGetCalConditions(&v[CalP], &v[CalT]); }) == StatusOk,
          "status 0", "NozzleGetCalConditions");
    {
        double* o[] = {&v[AgainQv], &v[AgainQm], &v[AgainQn]};
        Written("NozzleQallPTB", o, 3, [&] {
            return NozzleQallPTB(x.p, x.T, x.rh, x.pn, x.Tn, x.rhn, x.K, x.k, o[0], o[1], o[2]);
        });
    }
    return r;
}

void CheckNozzle(Input& in, const FpEnvironment& host) {
    NozzleArgs x;
    for (double* a : {&x.p, &x.T, &x.rh, &x.pn, &x.Tn, &x.rhn, &x.K, &x.k, &x.pCal, &x.TCal})
        *a = in.Double();

    const NozzleResults r = CallNozzle(x);
    const double* v = r.value;
    CheckSame(v[Qm], v[Qv] * v[Rho], Same::Result, "NozzleQmPTB = NozzleQvPTB*DensityAir");
    CheckSame(v[Qn], (v[Qv] * v[Rho]) / v[RhoN], Same::Result,
              "NozzleQnPTB = (NozzleQvPTB*DensityAir)/DensityAir(normal state)");
    CheckSame(v[AllQv], v[Qv], Same::Bits, "NozzleQallPTB Qv = NozzleQvPTB");
    CheckSame(v[AllQm], v[Qm], Same::Bits, "NozzleQallPTB Qm = NozzleQmPTB");
    CheckSame(v[AllQn], v[Qn], Same::Bits, "NozzleQallPTB Qn = NozzleQnPTB");
    CheckSame(v[CalP], x.pCal, Same::Result, "NozzleGetCalConditions reports the stored pressure");
    CheckSame(v[CalT], x.TCal, Same::Result,
              "NozzleGetCalConditions reports the stored temperature");
    CheckSame(v[AgainQv], v[AllQv], Same::Bits, "Qv unchanged by NozzleSetCalConditions");
    CheckSame(v[AgainQm], v[AllQm], Same::Bits, "Qm unchanged by NozzleSetCalConditions");
    CheckSame(v[AgainQn], v[AllQn], Same::Bits, "Qn unchanged by NozzleSetCalConditions");

    if (GuardedEnvironment) {
        SetFpEnvironment(host);
        const NozzleResults h = CallNozzle(x);
        SetFpEnvironment(Environments[0]);
        for (int i = 0; i < NozzleResultCount; ++i)
            CheckSameUnder(host, h.value[i], v[i], NozzleNames[i]);
    }
}

// ---- Laminar flow element --------------------------------------------------

struct LfeArgs {
    double dp, p, T, rh, pn, Tn, rhn;
    std::int32_t mode;
    double s, d, c0, c1, c2, c3;
};

struct LfeResults {
    KavlonStatus status;
    double qv, qm, qn, rho, rhoN;
};

KavlonStatus ExpectedLfeStatus(std::int32_t mode, double d) {
    if (mode != 0 && mode != 1) return StatusLFEModeInvalid;
    const std::uint64_t magnitude = Bits(d) & 0x7FFFFFFFFFFFFFFFull;
    if (IsNaN(d) || magnitude < DivisorLimitBits) return StatusLFEDivisorTooSmall;
    return StatusOk;
}

LfeResults CallLfe(const LfeArgs& x) {
    LfeResults r;
    r.qv = r.qm = r.qn = FromBits(PoisonBits);
    r.status = Watched("LFEQall", [&] {
        return LFEQall(x.dp, x.p, x.T, x.rh, x.pn, x.Tn, x.rhn, x.mode, x.s, x.d, x.c0, x.c1, x.c2,
                       x.c3, &r.qv, &r.qm, &r.qn);
    });
    double* o[] = {&r.rho};
    Written("DensityAir", o, 1, [&] { return DensityAir(x.p, x.T, x.rh, &r.rho); });
    o[0] = &r.rhoN;
    Written("DensityAir", o, 1, [&] { return DensityAir(x.pn, x.Tn, x.rhn, &r.rhoN); });
    return r;
}

void CheckLfe(Input& in, const FpEnvironment& host) {
    LfeArgs x;
    for (double* a : {&x.dp, &x.p, &x.T, &x.rh, &x.pn, &x.Tn, &x.rhn})
        *a = in.Double();
    x.mode = in.Mode();
    for (double* a : {&x.s, &x.d, &x.c0, &x.c1, &x.c2, &x.c3})
        *a = in.Double();

    const LfeResults r = CallLfe(x);
    Check(r.status == ExpectedLfeStatus(x.mode, x.d),
          "LFEQall status: -400 for the mode first, then -500 for the divisor, else 0");
    if (r.status != StatusOk) {
        Check(Bits(r.qv) == PoisonBits && Bits(r.qm) == PoisonBits && Bits(r.qn) == PoisonBits,
              "LFEQall leaves its outputs untouched on a non-zero status");
    } else {
        Check(Bits(r.qv) != PoisonBits && Bits(r.qm) != PoisonBits && Bits(r.qn) != PoisonBits,
              "LFEQall writes its three outputs on status 0");
        for (double q : {r.qv, r.qm, r.qn})
            CheckNaN(q, "LFEQall");
        CheckSame(r.qn, r.qm / r.rhoN, Same::Result, "LFEQall Qn = Qm/DensityAir(normal state)");
        if (x.mode == 0)
            CheckSame(r.qm, r.rho * r.qv, Same::Result, "LFEQall mode 0: Qm = rho*Qv");
        else
            CheckSame(r.qv, r.qm / r.rho, Same::Result, "LFEQall mode 1: Qv = Qm/rho");
    }

    if (GuardedEnvironment) {
        SetFpEnvironment(host);
        const LfeResults h = CallLfe(x);
        SetFpEnvironment(Environments[0]);
        Check(h.status == r.status, "the same LFEQall status whatever the caller's environment");
        CheckSameUnder(host, h.qv, r.qv, "LFEQall Qv");
        CheckSameUnder(host, h.qm, r.qm, "LFEQall Qm");
        CheckSameUnder(host, h.qn, r.qn, "LFEQall Qn");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t pick = in.Byte();
    const FpEnvironment& host = Environments[(pick >> 1) % EnvironmentCount];
    if ((pick & 1) == 0)
        CheckNozzle(in, host);
    else
        CheckLfe(in, host);
    return 0;
}

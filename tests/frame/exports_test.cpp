// The sixteen exports seen through the shared library: the identities between
// variants (bit for bit), statuses and untouched outputs on every error path,
// the load-time reference viscosity, the stored nozzle conditions and the
// floating-point environment.
#include <gtest/gtest.h>

#include <cfenv>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "kavlon.h"
#include "every_export.h"
#include "states.h"

using namespace kavlon_test;

namespace {

double Sentinel() { return -12345.678; }

struct Nozzle {
    double K, k;
};
constexpr Nozzle Nozzles[] = {{1.0, 0.0}, {0.0123, 2.5e-7}, {350.0, -1e-6}};

// A laminar flow element calibration record.
struct Record {
    double s, d, c0, c1, c2, c3;
};
constexpr Record Lfe = {1e-3, 1.0, 2e-4, 3.1e-2, -4e-4, 2e-6};

}  // namespace

// Special values for every argument: both zeros, both infinities, NaN of
// both signs, 1 and a laboratory value.  Every NaN an export writes is the
// one quiet NaN 0x7FF8000000000000, so the identities below hold bit for bit,
// NaN included, although the processor's own NaN results differ in sign and
// payload with the operation and the order of its operands.
constexpr double MinusNaN = -NaN;
constexpr std::uint64_t QuietNaNBits = 0x7FF8000000000000u;

// What a result computed here must be in the library: the same bits, a NaN
// as the library's one NaN.
double AsWritten(double x) { return std::isnan(x) ? FromBits(QuietNaNBits) : x; }
std::array<double, 8> Specials(double typical) {
    return {0.0, -0.0, Inf, -Inf, NaN, MinusNaN, 1.0, typical};
}

// Calls f(p, T, rh) over the grid of special values of the three.
template <typename F>
void OverStates(F f) {
    for (double p : Specials(101325.0))
        for (double T : Specials(293.15))
            for (double rh : Specials(0.5))
                f(p, T, rh);
}

TEST(Density, PracticalAndHumidityStateVariantsAreExact) {
    OverStates([](double p, double T, double rh) {
        double rho = Sentinel(), rho2 = Sentinel(), rhoH = Sentinel(), rhoConv = Sentinel();
        ASSERT_EQ(DensityAir(p, T, rh, &rho), StatusOk);
        EXPECT_FALSE(SameBits(rho, Sentinel())) << "always written";
        // DensityAir2(p, t, rh) is DensityAir(p*100, t + 273.15, rh*0.01);
        // here the arguments themselves are the converted ones.
        ASSERT_EQ(DensityAir2(p, T, rh, &rho2), StatusOk);
        ASSERT_EQ(DensityAir(p * 100.0, T + 273.15, rh * 0.01, &rhoConv), StatusOk);
        EXPECT_EQ(Bits(rho2), Bits(rhoConv)) << p << " " << T << " " << rh;
        ASSERT_EQ(DensityAirH(p, T, rh, p, T, &rhoH), StatusOk);
        EXPECT_EQ(Bits(rhoH), Bits(rho)) << p << " " << T << " " << rh;
    });
    double rho = Sentinel();
    ASSERT_EQ(DensityAir(0.0, 293.15, 0.5, &rho), StatusOk);
    EXPECT_TRUE(SameBits(rho, 0.0));
}

TEST(Viscosity, VariantsAreExact) {
    OverStates([](double p, double T, double rh) {
        double kw = Sentinel(), kwh = Sentinel(), kw2 = Sentinel(), conv = Sentinel();
        ASSERT_EQ(ViscosityHumAirKW(p, T, rh, &kw), StatusOk);
        ASSERT_EQ(ViscosityHumAirKWH(p, T, T, rh, &kwh), StatusOk);
        EXPECT_EQ(Bits(kw), Bits(kwh)) << p << " " << T << " " << rh;
        ASSERT_EQ(ViscosityHumAirKW2(p, T, rh, &kw2), StatusOk);
        ASSERT_EQ(ViscosityHumAirKW(p * 100.0, T + 273.15, rh * 0.01, &conv), StatusOk);
        EXPECT_EQ(Bits(kw2), Bits(conv)) << p << " " << T << " " << rh;
        double dry = Sentinel(), dry2 = Sentinel();
        ASSERT_EQ(ViscosityDryAirKW(T + 273.15, &dry), StatusOk);
        ASSERT_EQ(ViscosityDryAirKW2(T, &dry2), StatusOk);
        EXPECT_EQ(Bits(dry), Bits(dry2)) << T;
    });
    double eta = 0.0;
    ASSERT_EQ(ViscosityDryAirKW(0.0, &eta), StatusOk);
    EXPECT_TRUE(SameBits(eta, -1.951657 * 1e-06));
}

// NozzleQallPTB gives what NozzleQvPTB, NozzleQmPTB and NozzleQnPTB give, bit
// for bit, over the special values of the flowing state and the nozzle
// constants (each combination with a normal state taken in turn from the
// special values of the normal state), and over the special values of the
// normal state with a few flowing states.
TEST(Nozzle, CompositesEqualTheSingleExports) {
    auto check = [](double p, double T, double rh, double pn, double Tn, double rhn, double K,
                    double k) {
        double qv = Sentinel(), qm = Sentinel(), qn = Sentinel();
        EXPECT_EQ(NozzleQvPTB(p, T, rh, K, k, &qv), StatusOk);
        EXPECT_EQ(NozzleQmPTB(p, T, rh, K, k, &qm), StatusOk);
        EXPECT_EQ(NozzleQnPTB(p, T, rh, pn, Tn, rhn, K, k, &qn), StatusOk);
        double all[3] = {Sentinel(), Sentinel(), Sentinel()};
        EXPECT_EQ(NozzleQallPTB(p, T, rh, pn, Tn, rhn, K, k, &all[0], &all[1], &all[2]), StatusOk);
        const bool same =
            Bits(all[0]) == Bits(qv) && Bits(all[1]) == Bits(qm) && Bits(all[2]) == Bits(qn);
        EXPECT_TRUE(same) << "p=" << p << " T=" << T << " rh=" << rh << " pn=" << pn << " Tn=" << Tn
                          << " rhn=" << rhn << " K=" << K << " k=" << k << std::hex << ": Qall "
                          << Bits(all[0]) << " " << Bits(all[1]) << " " << Bits(all[2])
                          << ", singles " << Bits(qv) << " " << Bits(qm) << " " << Bits(qn);
        return same;
    };
    const auto normals = Specials(101325.0), normalT = Specials(273.15), normalRh = Specials(0.0);
    unsigned n = 0, failures = 0;
    OverStates([&](double p, double T, double rh) {
        for (double K : Specials(2.5))
            for (double k : Specials(1e-7)) {
                const unsigned i = n++ * 37u;  // walks through all 512 normal states
                if (failures < 10)
                    failures += !check(p, T, rh, normals[i % 8], normalT[i / 8 % 8],
                                       normalRh[i / 64 % 8], K, k);
            }
    });
    for (const AirState& s :
         {AirState{101325.0, 293.15, 0.5}, AirState{0.0, 0.0, 0.0}, AirState{NaN, MinusNaN, NaN}})
        OverStates([&](double pn, double Tn, double rhn) {
            check(s.p, s.T, s.rh, pn, Tn, rhn, 2.5, 1e-7);
            check(s.p, s.T, s.rh, pn, Tn, rhn, MinusNaN, NaN);
        });
}

// The flows of LFEQall from what ViscosityHumAirKW and DensityAir give for
// its states, over their special values: bit for bit, a NaN formed here
// standing for the library's one NaN.  Y = 1 exactly (s = 0, c0 = d = 1).
TEST(LFEQall, FlowsFollowThePropertyExports) {
    double etaRef;
    ASSERT_EQ(ViscosityHumAirKW(101325.0, 294.26, 0.0, &etaRef), StatusOk);
    auto same = [](double got, double want) { return SameBits(got, AsWritten(want)); };
    OverStates([&](double p, double T, double rh) {
        for (double dp : {0.0, 150.0})
            for (int32_t mode : {0, 1}) {
                const double pn = 101325.0, Tn = 273.15, rhn = 0.3;
                double eta, rho, rhoN, qv, qm, qn;
                ASSERT_EQ(ViscosityHumAirKW(p, T, rh, &eta), StatusOk);
                ASSERT_EQ(DensityAir(p, T, rh, &rho), StatusOk);
                ASSERT_EQ(DensityAir(pn, Tn, rhn, &rhoN), StatusOk);
                ASSERT_EQ(LFEQall(dp, p, T, rh, pn, Tn, rhn, mode, 0.0, 1.0, 1.0, 0.5, 0.25, 0.125,
                                  &qv, &qm, &qn),
                          StatusOk);
                const double z = 0.0 * (mode == 0 ? dp : (rho * dp) / (eta * eta));
                const double Y = (((0.125 * z + 0.25) * z + 0.5) * z + 1.0) / 1.0;
                double wantQv, wantQm;
                if (mode == 0) {
                    wantQv = (Y * etaRef) / eta;
                    wantQm = rho * wantQv;
                } else {
                    wantQm = eta * Y;
                    wantQv = wantQm / rho;
                }
                EXPECT_TRUE(same(qv, wantQv) && same(qm, wantQm) && same(qn, wantQm / rhoN))
                    << "mode " << mode << " dp=" << dp << " p=" << p << " T=" << T << " rh=" << rh;
            }
    });
}

// Every NaN a computing export writes is 0x7FF8000000000000, whatever NaN
// made it: NaN arguments of either sign, signalling or with a payload, and
// invalid operations, whose NaN the processor makes negative on x86.  First
// the cases that gave other bits before the library wrote one NaN (an
// invalid operation, a signalling NaN meeting a quiet one), then every
// export over a grid of such arguments.
TEST(EveryExport, WritesOnlyTheOneQuietNaN) {
    const double sNaN = FromBits(0x7FF4000000000001u), payloadNaN = FromBits(0xFFF8000000000123u);
    struct Case {
        const char* what;
        double p, T, rh;
    };
    const Case cases[] = {
        {"0*inf in the mole fraction", 0.0, 293.15, 0.0},
        {"a signalling NaN temperature, a NaN humidity", 101325.0, sNaN, NaN},
        {"a negative NaN with a payload", payloadNaN, 293.15, 0.5},
    };
    for (const Case& c : cases) {
        double rho = Sentinel();
        ASSERT_EQ(DensityAir(c.p, c.T, c.rh, &rho), StatusOk);
        EXPECT_EQ(Bits(rho), QuietNaNBits) << c.what;
    }

    const double values[] = {NaN, MinusNaN, sNaN, payloadNaN, 0.0, -0.0, Inf, -Inf, -1.0, 0.5};
    auto check = [](const char* name, std::initializer_list<double> results) {
        for (double r : results)
            EXPECT_TRUE(!std::isnan(r) || Bits(r) == QuietNaNBits)
                << name << std::hex << " " << Bits(r);
    };
    for (double a : values)
        for (double b : values)
            for (double c : values) {
                const double p = a == 0.5 ? 101325.0 : a, T = b == 0.5 ? 293.15 : b;
                double r[3];
                DensityAir(p, T, c, &r[0]), check("DensityAir", {r[0]});
                DensityAir2(p, T, c, &r[0]), check("DensityAir2", {r[0]});
                DensityAirH(p, T, c, a, b, &r[0]), check("DensityAirH", {r[0]});
                ViscosityDryAirKW(T, &r[0]), check("ViscosityDryAirKW", {r[0]});
                ViscosityDryAirKW2(c, &r[0]), check("ViscosityDryAirKW2", {r[0]});
                ViscosityHumAirKW(p, T, c, &r[0]), check("ViscosityHumAirKW", {r[0]});
                ViscosityHumAirKW2(p, T, c, &r[0]), check("ViscosityHumAirKW2", {r[0]});
                ViscosityHumAirKWH(p, T, b, c, &r[0]), check("ViscosityHumAirKWH", {r[0]});
                NozzleQvPTB(p, T, c, a, b, &r[0]), check("NozzleQvPTB", {r[0]});
                NozzleQmPTB(p, T, c, a, b, &r[0]), check("NozzleQmPTB", {r[0]});
                NozzleQnPTB(p, T, c, a, b, c, 2.5, 1e-7, &r[0]), check("NozzleQnPTB", {r[0]});
                NozzleQallPTB(p, T, c, a, b, c, 2.5, 1e-7, &r[0], &r[1], &r[2]);
                check("NozzleQallPTB", {r[0], r[1], r[2]});
                for (int32_t mode : {0, 1}) {
                    LFEQall(c, p, T, 0.5, 101325.0, 273.15, 0.0, mode, a, 1.0, b, c, 0.0, 0.0,
                            &r[0], &r[1], &r[2]);
                    check("LFEQall", {r[0], r[1], r[2]});
                }
            }
}

TEST(Nozzle, ReferenceStateAndNormalState) {
    for (const Nozzle& n : Nozzles) {
        double qv = Sentinel();
        ASSERT_EQ(NozzleQvPTB(100000.0, 293.15, 0.0, n.K, n.k, &qv), StatusOk);
        EXPECT_TRUE(SameBits(qv, n.K));
    }
    // Normal state equal to the flowing state: Qn = Qv within one
    // multiplication and one division.
    double qv, qm, qn;
    ASSERT_EQ(NozzleQallPTB(120000.0, 300.0, 0.4, 120000.0, 300.0, 0.4, 3.0, 1e-7, &qv, &qm, &qn),
              StatusOk);
    EXPECT_LE(UlpDistance(qn, qv), 2u);
}

TEST(Nozzle, CalConditionsStartAtTheReferenceAndAreOnlyReported) {
    // Runs first in this program: the values of a fresh load.
    double p = Sentinel(), T = Sentinel();
    ASSERT_EQ(NozzleGetCalConditions(&p, &T), StatusOk);
    EXPECT_TRUE(SameBits(p, 100000.0));
    EXPECT_TRUE(SameBits(T, 293.15));

    double before[3], after[3];
    ASSERT_EQ(NozzleQallPTB(101325.0, 295.0, 0.4, 101325.0, 273.15, 0.0, 2.0, 1e-7, &before[0],
                            &before[1], &before[2]),
              StatusOk);
    // Stored and reported bit for bit, but a NaN of any sign and payload
    // comes back as the one quiet NaN that every export writes.
    const double payload = std::bit_cast<double>(std::uint64_t{0xFFF80000DEADBEEF});
    const double signalling = std::bit_cast<double>(std::uint64_t{0x7FF0000000000001});
    const double stored[][4] = {{123456.75, 300.5, 123456.75, 300.5},
                                {NaN, -Inf, NaN, -Inf},
                                {-0.0, 1e300, -0.0, 1e300},
                                {payload, signalling, NaN, NaN},
                                {-NaN, 293.15, NaN, 293.15}};
    for (const auto& pair : stored) {
        EXPECT_EQ(NozzleSetCalConditions(pair[0], pair[1]), StatusOk);
        ASSERT_EQ(NozzleGetCalConditions(&p, &T), StatusOk);
        EXPECT_TRUE(SameBits(p, pair[2]) && SameBits(T, pair[3]))
            << std::hex << std::bit_cast<std::uint64_t>(p) << " "
            << std::bit_cast<std::uint64_t>(T);
        ASSERT_EQ(NozzleQallPTB(101325.0, 295.0, 0.4, 101325.0, 273.15, 0.0, 2.0, 1e-7, &after[0],
                                &after[1], &after[2]),
                  StatusOk);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(SameBits(after[i], before[i]));
    }
    NozzleSetCalConditions(100000.0, 293.15);
}

// Every error path of LFEQall: the status, and the caller's three doubles
// untouched.  The mode is tested before the divisor.
TEST(LFEQall, ErrorsLeaveTheOutputsUntouched) {
    const double below = std::nextafter(2.220446049250313e-16, 0.0);
    struct Case {
        int32_t mode;
        double d;
        KavlonStatus status;
    };
    const Case cases[] = {
        {-1, 1.0, StatusLFEModeInvalid},        {2, 1.0, StatusLFEModeInvalid},
        {INT32_MIN, 1.0, StatusLFEModeInvalid}, {INT32_MAX, 1.0, StatusLFEModeInvalid},
        {2, 0.0, StatusLFEModeInvalid},         {-1, NaN, StatusLFEModeInvalid},
        {0, 0.0, StatusLFEDivisorTooSmall},     {1, 0.0, StatusLFEDivisorTooSmall},
        {0, -0.0, StatusLFEDivisorTooSmall},    {1, NaN, StatusLFEDivisorTooSmall},
        {0, NaN, StatusLFEDivisorTooSmall},     {0, below, StatusLFEDivisorTooSmall},
        {1, -below, StatusLFEDivisorTooSmall},
    };
    for (const Case& c : cases) {
        double qv = Sentinel(), qm = Sentinel() * 2, qn = Sentinel() * 3;
        EXPECT_EQ(LFEQall(150.0, 101325.0, 296.0, 0.4, 101325.0, 273.15, 0.0, c.mode, Lfe.s, c.d,
                          Lfe.c0, Lfe.c1, Lfe.c2, Lfe.c3, &qv, &qm, &qn),
                  c.status)
            << c.mode << " " << c.d;
        EXPECT_TRUE(SameBits(qv, Sentinel()) && SameBits(qm, Sentinel() * 2) &&
                    SameBits(qn, Sentinel() * 3))
            << c.mode << " " << c.d;
    }
    // The limit itself, either sign, is accepted in both modes.
    for (int32_t mode : {0, 1})
        for (double d : {2.220446049250313e-16, -2.220446049250313e-16}) {
            double qv = Sentinel(), qm = Sentinel(), qn = Sentinel();
            EXPECT_EQ(LFEQall(150.0, 101325.0, 296.0, 0.4, 101325.0, 273.15, 0.0, mode, Lfe.s, d,
                              Lfe.c0, Lfe.c1, Lfe.c2, Lfe.c3, &qv, &qm, &qn),
                      StatusOk);
            EXPECT_FALSE(SameBits(qv, Sentinel()) || SameBits(qm, Sentinel()) ||
                         SameBits(qn, Sentinel()));
        }
}

TEST(LFEQall, ModesFollowTheirCalibrations) {
    const double dp = 250.0, p = 98000.0, T = 299.0, rh = 0.55, pn = 101325.0, Tn = 273.15,
                 rhn = 0.0;
    double eta, rho, rhoN;
    ASSERT_EQ(ViscosityHumAirKW(p, T, rh, &eta), StatusOk);
    ASSERT_EQ(DensityAir(p, T, rh, &rho), StatusOk);
    ASSERT_EQ(DensityAir(pn, Tn, rhn, &rhoN), StatusOk);

    // Mode 1: Qm = eta*Y(rho*dp/eta^2), Qv = Qm/rho, Qn = Qm/rho_n.
    double qv, qm, qn;
    ASSERT_EQ(LFEQall(dp, p, T, rh, pn, Tn, rhn, 1, Lfe.s, Lfe.d, Lfe.c0, Lfe.c1, Lfe.c2, Lfe.c3,
                      &qv, &qm, &qn),
              StatusOk);
    const double z = Lfe.s * ((rho * dp) / (eta * eta));
    const double Y = (((Lfe.c3 * z + Lfe.c2) * z + Lfe.c1) * z + Lfe.c0) / Lfe.d;
    EXPECT_TRUE(SameBits(qm, eta * Y));
    EXPECT_TRUE(SameBits(qv, qm / rho));
    EXPECT_TRUE(SameBits(qn, qm / rhoN));

    // dp = 0: Y = c0/d in both modes.
    ASSERT_EQ(LFEQall(0.0, p, T, rh, pn, Tn, rhn, 1, 5.0, 2.0, 0.3, 1.0, 1.0, 1.0, &qv, &qm, &qn),
              StatusOk);
    EXPECT_TRUE(SameBits(qm, eta * (0.3 / 2.0)));
    // Mode 0 with the flowing state at the reference conditions: eta is the
    // reference viscosity, so (Y*eta_ref)/eta gives back Y = dp up to the
    // rounding of the product.
    for (double d : {1.0, 0.5}) {
        ASSERT_EQ(LFEQall(dp, 101325.0, 294.26, 0.0, pn, Tn, rhn, 0, 1.0, d, 0.0, 1.0, 0.0, 0.0,
                          &qv, &qm, &qn),
                  StatusOk);
        EXPECT_LE(UlpDistance(qv, dp / d), 1u) << "the reference viscosity";
    }
    // Normal state equal to the flowing state: Qn = Qv within a few roundings.
    for (int32_t mode : {0, 1}) {
        ASSERT_EQ(LFEQall(dp, p, T, rh, p, T, rh, mode, Lfe.s, Lfe.d, Lfe.c0, Lfe.c1, Lfe.c2,
                          Lfe.c3, &qv, &qm, &qn),
                  StatusOk);
        EXPECT_LE(UlpDistance(qn, qv), 2u) << mode;
    }
}

// Whatever rounding mode the caller has set, every export gives it back, and
// keeps the exception flags the caller had raised (the export may add its
// own, such as inexact, but clears none).
TEST(FloatingPointEnvironment, EveryExportKeepsTheRoundingModeAndTheCallersFlags) {
    const int modes[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    const int saved = std::fegetround();
    for (int mode : modes) {
        ASSERT_EQ(std::fesetround(mode), 0);
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(FE_DIVBYZERO);
        CallEveryComputingExport([mode](const char* name) {
            EXPECT_EQ(std::fegetround(), mode) << name;
            EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO)) << name << " cleared a flag";
        });
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(saved);
}

#if !defined(_WIN32)
#include "version_data.h"

// Elsewhere than Windows the message goes to standard error: the caption, the
// library's own path, then the entries of its version data.
TEST(Info, ShowsTheLibraryPathAndVersionData) {
    testing::internal::CaptureStderr();
    const KavlonStatus status = Info();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, StatusOk);
    const std::string caption = "KAVLON.DLL INFO\n";
    ASSERT_EQ(out.substr(0, caption.size()), caption);
    const std::size_t pathEnd = out.find('\n', caption.size());
    const std::string path = out.substr(caption.size(), pathEnd - caption.size());
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("libkavlon.so"), std::string::npos) << path;
    EXPECT_EQ(out.substr(pathEnd + 1),
              std::string(KAVLON_VI_FILEDESCRIPTION "\nVersion 1.20\n\n" KAVLON_VI_COMPANYNAME
                                                    "\n\n" KAVLON_VI_COMMENTS "\n"));
}
#endif

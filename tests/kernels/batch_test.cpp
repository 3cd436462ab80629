// The batch API (kavlon/batch.hpp) against the scalar exports of
// libkavlon.so, element by element and bit for bit, NaN bits included, on
// every dispatch target: the check values, states over the physical ranges
// mixed with hostile values (NaN of both signs and several payloads,
// infinities, zeros, subnormals, huge values), every length 0..67 at every
// offset of a 64-byte line, one value for all elements, in place, the LFE's
// statuses per element with the outputs of failed elements untouched, and
// under the hostile floating-point environments of a host (which every call
// gives back).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bits.h"
#include "check_values.h"
#include "fuzz_input.h"
#include "host_fpenv.h"
#include "kavlon.h"
#include "kavlon/batch.hpp"
#include "targets.h"

namespace {

using kavlon_test::Bits;
using kavlon_test::OnTarget;
using Columns = std::vector<std::vector<double>>;

constexpr double Untouched = -1.0;  // what an output holds before a call

// One composite routine: its inputs (doubles; the LFE's mode apart), the
// batch call over columns and the export for one element.
struct Routine {
    const char* name;
    std::size_t inputs, outputs;
    // batch over columns (each of size n, or 1 for one value for all)
    std::function<KavlonStatus(const Columns&, const std::vector<std::int32_t>&, Columns&,
                               std::vector<KavlonStatus>&)>
        batch;
    // the export for element i (inputs at i, or 0 for a size-1 column)
    std::function<KavlonStatus(const double*, std::int32_t, double*)> scalar;
};

std::span<const double> S(const std::vector<double>& v) { return v; }

const std::vector<Routine>& Routines() {
    static const std::vector<Routine> r = {
        {"DensityAir", 3, 1,
         [](const Columns& in, const std::vector<std::int32_t>&, Columns& out,
            std::vector<KavlonStatus>&) {
             kavlon::batch::DensityAir(S(in[0]), S(in[1]), S(in[2]), out[0]);
             return StatusOk;
         },
         [](const double* a, std::int32_t, double* o) {
             return DensityAir(a[0], a[1], a[2], &o[0]);
         }},
        {"DensityAirH", 5, 1,
         [](const Columns& in, const std::vector<std::int32_t>&, Columns& out,
            std::vector<KavlonStatus>&) {
             kavlon::batch::DensityAirH(S(in[0]), S(in[1]), S(in[2]), S(in[3]), S(in[4]), out[0]);
             return StatusOk;
         },
         [](const double* a, std::int32_t, double* o) {
             return DensityAirH(a[0], a[1], a[2], a[3], a[4], &o[0]);
         }},
        {"ViscosityHumAirKWH", 4, 1,
         [](const Columns& in, const std::vector<std::int32_t>&, Columns& out,
            std::vector<KavlonStatus>&) {
             kavlon::batch::ViscosityHumAir(S(in[0]), S(in[1]), S(in[2]), S(in[3]), out[0]);
             return StatusOk;
         },
         [](const double* a, std::int32_t, double* o) {
             return ViscosityHumAirKWH(a[0], a[1], a[2], a[3], &o[0]);
         }},
        {"NozzleQallPTB", 8, 3,
         [](const Columns& in, const std::vector<std::int32_t>&, Columns& out,
            std::vector<KavlonStatus>&) {
             kavlon::batch::NozzleQall(S(in[0]), S(in[1]), S(in[2]), S(in[3]), S(in[4]), S(in[5]),
                                       S(in[6]), S(in[7]), out[0], out[1], out[2]);
             return StatusOk;
         },
         [](const double* a, std::int32_t, double* o) {
             return NozzleQallPTB(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], &o[0], &o[1],
                                  &o[2]);
         }},
        {"LFEQall", 13, 3,
         [](const Columns& in, const std::vector<std::int32_t>& mode, Columns& out,
            std::vector<KavlonStatus>& st) {
             return kavlon::batch::LFEQall(S(in[0]), S(in[1]), S(in[2]), S(in[3]), S(in[4]),
                                           S(in[5]), S(in[6]), std::span<const std::int32_t>(mode),
                                           S(in[7]), S(in[8]), S(in[9]), S(in[10]), S(in[11]),
                                           S(in[12]), out[0], out[1], out[2], st);
         },
         [](const double* a, std::int32_t mode, double* o) {
             return LFEQall(a[0], a[1], a[2], a[3], a[4], a[5], a[6], mode, a[7], a[8], a[9], a[10],
                            a[11], a[12], &o[0], &o[1], &o[2]);
         }},
    };
    return r;
}

// Runs the batch over `in` (n elements) and compares each element, status
// and untouched outputs included, with the export.  Returns the count of
// differences.
long CompareWithExport(const Routine& r, const Columns& in, const std::vector<std::int32_t>& mode,
                       std::size_t n, const std::string& what) {
    Columns out(r.outputs, std::vector<double>(n, Untouched));
    std::vector<KavlonStatus> status(r.name == std::string("LFEQall") ? n : 0, 12345);
    const KavlonStatus first = r.batch(in, mode, out, status);
    long bad = 0;
    KavlonStatus firstWant = StatusOk;
    for (std::size_t i = 0; i < n; ++i) {
        double args[13];
        for (std::size_t k = 0; k < r.inputs; ++k)
            args[k] = in[k].size() == 1 ? in[k][0] : in[k][i];
        const std::int32_t m = mode.empty() ? 0 : (mode.size() == 1 ? mode[0] : mode[i]);
        double want[3] = {Untouched, Untouched, Untouched};
        const KavlonStatus st = r.scalar(args, m, want);
        if (st != StatusOk && firstWant == StatusOk) firstWant = st;
        bool same = status.empty() ? st == StatusOk : status[i] == st;
        for (std::size_t k = 0; k < r.outputs; ++k)
            same = same && Bits(out[k][i]) == Bits(want[k]);
        if (!same && bad++ < 3) {
            std::ostringstream o;
            o << std::hexfloat << r.name << " " << what << ", element " << i << " of " << n
              << ": inputs";
            for (std::size_t k = 0; k < r.inputs; ++k)
                o << " " << args[k];
            o << "; status " << (status.empty() ? 0 : status[i]) << " vs " << st << "; outputs";
            for (std::size_t k = 0; k < r.outputs; ++k)
                o << " " << out[k][i] << " vs " << want[k];
            ADD_FAILURE() << o.str();
        }
    }
    EXPECT_EQ(first, firstWant) << r.name << " " << what << ": the first failing status";
    return bad;
}

// The check values of the routines that have a batch form, parsed from
// tests/checkvalues/check_values.txt: inputs and mode per routine.
struct CheckRows {
    Columns in;
    std::vector<std::int32_t> mode;
    std::size_t n = 0;
};

CheckRows ReadCheckValues(const Routine& r) {
    CheckRows rows;
    rows.in.assign(r.inputs, {});
    std::istringstream text(CheckValuesText);
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string name, w;
        if (!(words >> name) || name != r.name) continue;
        std::vector<std::string> args;
        while (words >> w && w != "->")
            args.push_back(w);
        if (r.name == std::string("LFEQall")) {  // the mode, a decimal integer, is the 8th
            rows.mode.push_back(static_cast<std::int32_t>(std::stol(args[7])));
            args.erase(args.begin() + 7);
        }
        EXPECT_EQ(args.size(), r.inputs) << line;
        for (std::size_t k = 0; k < r.inputs && k < args.size(); ++k)
            rows.in[k].push_back(std::bit_cast<double>(std::stoull(args[k], nullptr, 16)));
        ++rows.n;
    }
    return rows;
}

using BatchApi = OnTarget;

TEST_P(BatchApi, CheckValues) {
    for (const Routine& r : Routines()) {
        const CheckRows rows = ReadCheckValues(r);
        ASSERT_GE(rows.n, 28u) << r.name;
        EXPECT_EQ(CompareWithExport(r, rows.in, rows.mode, rows.n, "check values"), 0);
    }
}

// Inputs for state i: physical values over the ranges of the state table
// (tests/states), and every fifth element one input replaced by a hostile
// value.
struct Generator {
    std::uint64_t s;
    double Uniform(double a, double b) {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return a + (b - a) * (static_cast<double>((s * 0x2545F4914F6CDD1Du) >> 11) * 0x1p-53);
    }
};

const double Hostile[] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::bit_cast<double>(std::uint64_t{0x7FF8000000000123}),
    std::bit_cast<double>(std::uint64_t{0xFFF0000000000001}),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    0.0,
    -0.0,
    0x1p-1074,
    -0x1p-1060,
    0x1p-1022,
    std::numeric_limits<double>::max(),
    -1e300,
    1e-300,
};

void MakeStates(const Routine& r, std::size_t n, std::uint64_t seed, Columns& in,
                std::vector<std::int32_t>& mode) {
    Generator g{seed};
    in.assign(r.inputs, std::vector<double>(n));
    mode.assign(r.name == std::string("LFEQall") ? n : 0, 0);
    const std::string name = r.name;
    for (std::size_t i = 0; i < n; ++i) {
        double* a[13];
        for (std::size_t k = 0; k < r.inputs; ++k)
            a[k] = &in[k][i];
        const double p = g.Uniform(20e3, 1e6), T = g.Uniform(233.15, 423.15),
                     rh = g.Uniform(0.0, 1.0);
        const double pn = g.Uniform(80e3, 110e3), Tn = g.Uniform(273.15, 298.15),
                     rhn = g.Uniform(0.0, 1.0);
        if (name == "DensityAir") {
            *a[0] = p, *a[1] = T, *a[2] = rh;
        } else if (name == "DensityAirH") {
            *a[0] = p, *a[1] = T, *a[2] = rh, *a[3] = g.Uniform(20e3, 1e6),
            *a[4] = g.Uniform(233.15, 423.15);
        } else if (name == "ViscosityHumAirKWH") {
            *a[0] = p, *a[1] = T, *a[2] = g.Uniform(233.15, 423.15), *a[3] = rh;
        } else if (name == "NozzleQallPTB") {
            *a[0] = p, *a[1] = T, *a[2] = rh, *a[3] = pn, *a[4] = Tn, *a[5] = rhn;
            *a[6] = g.Uniform(1e-5, 1.0), *a[7] = g.Uniform(-1e-8, 1e-8);
        } else {  // LFEQall: both modes, realistic polynomials; some invalid modes and divisors
            *a[0] = g.Uniform(0.0, 2500.0), *a[1] = p, *a[2] = T, *a[3] = rh, *a[4] = pn,
            *a[5] = Tn, *a[6] = rhn;
            const int kind = static_cast<int>(g.Uniform(0.0, 20.0));
            mode[i] = kind == 0 ? 2 : (kind == 1 ? -1 : (kind % 2));
            *a[7] = mode[i] == 1 ? g.Uniform(1e-11, 1e-10) : g.Uniform(0.5, 2.0);
            *a[8] = kind == 2 ? 0x1p-53 : (kind == 3 ? 0x1p-52 : g.Uniform(0.5, 2.0));
            *a[9] = g.Uniform(-1e-3, 1e-3), *a[10] = g.Uniform(1e-5, 1e-4);
            *a[11] = g.Uniform(-1e-8, 1e-8), *a[12] = g.Uniform(-1e-11, 1e-11);
        }
        if (i % 5 == 4) {
            const std::size_t k =
                static_cast<std::size_t>(g.Uniform(0.0, static_cast<double>(r.inputs)));
            *a[k] = Hostile[static_cast<std::size_t>(
                g.Uniform(0.0, sizeof Hostile / sizeof Hostile[0]))];
        }
    }
}

TEST_P(BatchApi, StatesAndHostileValues) {
    for (const Routine& r : Routines()) {
        Columns in;
        std::vector<std::int32_t> mode;
        const std::size_t n = 20000 / kavlon_test::Divisor;
        MakeStates(r, n, 0x9E3779B97F4A7C15u, in, mode);
        EXPECT_EQ(CompareWithExport(r, in, mode, n, "states"), 0);
    }
}

// The fuzzers' table of hostile values (tests/fuzz/fuzz_input.h: the IEEE
// edges and the library's own, a few ulp beside them too) in every input:
// each element takes every input from the table, by a fixed walk through it.
TEST_P(BatchApi, FuzzersHostileValues) {
    using kavlon_fuzz::SpecialBits;
    using kavlon_fuzz::SpecialCount;
    for (const Routine& r : Routines()) {
        const std::size_t n = 4 * SpecialCount * SpecialCount / kavlon_test::Divisor;
        Columns in(r.inputs, std::vector<double>(n));
        std::vector<std::int32_t> mode(r.name == std::string("LFEQall") ? n : 0);
        std::uint64_t walk = 0x9E3779B97F4A7C15u;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t k = 0; k < r.inputs; ++k) {
                walk = walk * 6364136223846793005u + 1442695040888963407u;
                std::uint64_t b = SpecialBits[(walk >> 33) % SpecialCount];
                if ((walk >> 20) % 4 == 0) b ^= (walk >> 40) & 0xFF;  // beside the edge
                in[k][i] = std::bit_cast<double>(b);
            }
            if (!mode.empty()) mode[i] = static_cast<std::int32_t>((walk >> 50) % 4) - 1;
        }
        EXPECT_EQ(CompareWithExport(r, in, mode, n, "fuzzers' hostile values"), 0);
    }
}

// Every length 0..67 at every offset of a 64-byte line (each input shifted
// by the offset, each output by another), with one value for all in some
// inputs; the elements around the outputs stay untouched.  The lengths
// reach three steps of the main loops and one element more (a step being
// several vectors, GroupElements): every tail after zero to three steps,
// and every count of whole vectors and lone elements in a tail.
TEST_P(BatchApi, EveryLengthAndOffset) {
    const std::size_t group = kavlon::kernels::GroupElements();
    ASSERT_LE(3 * group + 1, 67u) << "the lengths below miss tails of steps of " << group
                                  << " elements";
    for (const Routine& r : Routines()) {
        Columns base;
        std::vector<std::int32_t> baseMode;
        MakeStates(r, 80, 77, base, baseMode);
        for (std::size_t n = 0; n <= 67; ++n) {
            for (std::size_t off = 0; off < 8; ++off) {
                Columns in(r.inputs);
                for (std::size_t k = 0; k < r.inputs; ++k) {
                    // every third input one value for all (a span of one element)
                    if ((k + off) % 3 == 2)
                        in[k] = {base[k][off]};
                    else
                        in[k].assign(base[k].begin() + static_cast<long>(off),
                                     base[k].begin() + static_cast<long>(off + n));
                }
                std::vector<std::int32_t> mode;
                if (!baseMode.empty())
                    mode.assign(baseMode.begin() + static_cast<long>(off),
                                baseMode.begin() + static_cast<long>(off + n));
                // outputs inside padded, aligned buffers at offset (7 - off)
                alignas(64) double buf[3][96];
                for (auto& b : buf)
                    for (double& x : b)
                        x = Untouched;
                const std::size_t o = 8 + (7 - off);
                std::vector<KavlonStatus> status(r.name == std::string("LFEQall") ? n : 0, 12345);
                // through spans into the buffers
                std::vector<std::span<double>> outs;
                for (std::size_t k = 0; k < r.outputs; ++k)
                    outs.emplace_back(buf[k] + o, n);
                const std::string name = r.name;
                if (name == "DensityAir")
                    kavlon::batch::DensityAir(S(in[0]), S(in[1]), S(in[2]), outs[0]);
                else if (name == "DensityAirH")
                    kavlon::batch::DensityAirH(S(in[0]), S(in[1]), S(in[2]), S(in[3]), S(in[4]),
                                               outs[0]);
                else if (name == "ViscosityHumAirKWH")
                    kavlon::batch::ViscosityHumAir(S(in[0]), S(in[1]), S(in[2]), S(in[3]), outs[0]);
                else if (name == "NozzleQallPTB")
                    kavlon::batch::NozzleQall(S(in[0]), S(in[1]), S(in[2]), S(in[3]), S(in[4]),
                                              S(in[5]), S(in[6]), S(in[7]), outs[0], outs[1],
                                              outs[2]);
                else
                    (void)kavlon::batch::LFEQall(
                        S(in[0]), S(in[1]), S(in[2]), S(in[3]), S(in[4]), S(in[5]), S(in[6]),
                        std::span<const std::int32_t>(mode), S(in[7]), S(in[8]), S(in[9]),
                        S(in[10]), S(in[11]), S(in[12]), outs[0], outs[1], outs[2], status);
                for (std::size_t k = 0; k < r.outputs; ++k) {
                    for (std::size_t i = 0; i < 96; ++i) {
                        if (i >= o && i < o + n) continue;
                        ASSERT_EQ(buf[k][i], Untouched)
                            << r.name << " wrote outside, n " << n << " offset " << off;
                    }
                }
                for (std::size_t i = 0; i < n; ++i) {
                    double args[13], want[3] = {Untouched, Untouched, Untouched};
                    for (std::size_t k = 0; k < r.inputs; ++k)
                        args[k] = in[k].size() == 1 ? in[k][0] : in[k][i];
                    const KavlonStatus st = r.scalar(args, mode.empty() ? 0 : mode[i], want);
                    if (!status.empty()) {
                        ASSERT_EQ(status[i], st) << r.name << " n " << n << " i " << i;
                    }
                    for (std::size_t k = 0; k < r.outputs; ++k)
                        ASSERT_EQ(Bits(buf[k][o + i]), Bits(want[k]))
                            << r.name << " n " << n << " offset " << off << " i " << i;
                }
            }
        }
    }
}

// One value for all: a plain double and a span of one element give what an
// array of n copies gives; and in place, the output being an input.
TEST_P(BatchApi, OneValueForAllAndInPlace) {
    std::vector<double> p(37), T(37, 293.15), rh(37);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = 90000.0 + 500.0 * static_cast<double>(i), rh[i] = 0.02 * static_cast<double>(i);
    std::vector<double> a(37), b(37), c(37);
    kavlon::batch::DensityAir(p, T, rh, a);
    kavlon::batch::DensityAir(p, 293.15, rh, b);
    const std::vector<double> one = {293.15};
    kavlon::batch::DensityAir(p, one, rh, c);
    for (std::size_t i = 0; i < p.size(); ++i) {
        ASSERT_EQ(Bits(a[i]), Bits(b[i]));
        ASSERT_EQ(Bits(a[i]), Bits(c[i]));
    }
    kavlon::batch::DensityAir(p, T, rh, p);  // rho into the pressure array
    for (std::size_t i = 0; i < p.size(); ++i)
        ASSERT_EQ(Bits(p[i]), Bits(a[i]));
}

// LFEQall: every status per element, the outputs of a failed element
// untouched, the first failing status returned; outputs left empty.
TEST_P(BatchApi, LfeStatusesPerElement) {
    struct Case {
        std::int32_t mode;
        double d;
        KavlonStatus want;
    };
    const Case cases[] = {
        {0, 1.0, StatusOk},
        {1, 1.0, StatusOk},
        {2, 1.0, StatusLFEModeInvalid},
        {-1, 0.0, StatusLFEModeInvalid},  // the mode test comes first
        {0, 0x1p-53, StatusLFEDivisorTooSmall},
        {1, -0x1p-53, StatusLFEDivisorTooSmall},
        {0, 0x1p-52, StatusOk},  // |d| = 2^-52 passes
        {1, std::numeric_limits<double>::quiet_NaN(), StatusLFEDivisorTooSmall},
        {0, 0.0, StatusLFEDivisorTooSmall},
    };
    constexpr std::size_t N = sizeof cases / sizeof cases[0];
    std::vector<std::int32_t> mode(N);
    std::vector<double> d(N), s(N);
    for (std::size_t i = 0; i < N; ++i) {
        mode[i] = cases[i].mode;
        d[i] = cases[i].d;
        s[i] = cases[i].mode == 1 ? 1e-11 : 1.0;
    }
    std::vector<double> Qv(N, Untouched), Qm(N, Untouched), Qn(N, Untouched);
    std::vector<KavlonStatus> status(N, 12345);
    const KavlonStatus first =
        kavlon::batch::LFEQall(500.0, 101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, mode, s, d,
                               1e-3, 2e-5, 1e-9, 0.0, Qv, Qm, Qn, status);
    EXPECT_EQ(first, StatusLFEModeInvalid);
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(status[i], cases[i].want) << "element " << i;
        double w[3] = {Untouched, Untouched, Untouched};
        EXPECT_EQ(LFEQall(500.0, 101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, mode[i], s[i], d[i],
                          1e-3, 2e-5, 1e-9, 0.0, &w[0], &w[1], &w[2]),
                  cases[i].want);
        EXPECT_EQ(Bits(Qv[i]), Bits(w[0])) << "element " << i;
        EXPECT_EQ(Bits(Qm[i]), Bits(w[1])) << "element " << i;
        EXPECT_EQ(Bits(Qn[i]), Bits(w[2])) << "element " << i;
        if (cases[i].want != StatusOk) {
            EXPECT_EQ(Qv[i], Untouched) << "element " << i;
        }
    }
    // Only Qn wanted.
    std::vector<double> onlyQn(N, Untouched);
    (void)kavlon::batch::LFEQall(500.0, 101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, mode, s, d,
                                 1e-3, 2e-5, 1e-9, 0.0, {}, {}, onlyQn, status);
    for (std::size_t i = 0; i < N; ++i)
        EXPECT_EQ(Bits(onlyQn[i]), Bits(Qn[i])) << "element " << i;
}

// Under each hostile environment of a host: the same bits as in the
// default one, and the caller's control bits back after every call.
TEST_P(BatchApi, HostileEnvironments) {
    const char* envs[] = {
#if defined(__x86_64__)
        "x87=0x027F",
        "x87=0x007F",
        "x87=0x1332",
        "x87=0x0E7F",
        "mxcsr=0x1900",
        "mxcsr=0x9FC0",
        "mxcsr=0x7F80",
#else
        "fpcr=0x00C00000",
        "fpcr=0x00400000",
        "fpcr=0x01000000",
        "fpcr=0x02000000",
#endif
    };
    for (const Routine& r : Routines()) {
        Columns in;
        std::vector<std::int32_t> mode;
        MakeStates(r, 500, 99, in, mode);
        Columns want(r.outputs, std::vector<double>(500, Untouched));
        std::vector<KavlonStatus> wantStatus(r.name == std::string("LFEQall") ? 500 : 0);
        r.batch(in, mode, want, wantStatus);
        for (const char* env : envs) {
            const HostEnv initial = host_env_get();
            HostEnv hostile = initial;
            ASSERT_TRUE(host_env_parse(env, &hostile)) << env;
            Columns got(r.outputs, std::vector<double>(500, Untouched));
            std::vector<KavlonStatus> gotStatus(wantStatus.size());
            host_env_set(hostile);
            r.batch(in, mode, got, gotStatus);
            const HostEnv after = host_env_get();
            host_env_set(initial);
            EXPECT_TRUE(host_env_same_control(after, hostile)) << r.name << " under " << env;
            EXPECT_EQ(gotStatus, wantStatus) << r.name << " under " << env;
            for (std::size_t k = 0; k < r.outputs; ++k)
                for (std::size_t i = 0; i < 500; ++i)
                    ASSERT_EQ(Bits(got[k][i]), Bits(want[k][i]))
                        << r.name << " under " << env << ", element " << i;
        }
    }
}

// LFEQall with one mode for all elements (the kernel then computes that
// calibration alone), given as one value and as an array of that mode.
TEST_P(BatchApi, LfeOneModeForAll) {
    const Routine& r = Routines()[4];
    ASSERT_STREQ(r.name, "LFEQall");
    Columns in;
    std::vector<std::int32_t> mode;
    MakeStates(r, 3000, 1234, in, mode);
    for (const std::int32_t m : {0, 1}) {
        for (std::size_t i = 0; i < 3000; ++i)
            in[7][i] = m == 1 ? 1e-11 * (1.0 + 0.001 * static_cast<double>(i % 7)) : 1.0;
        EXPECT_EQ(CompareWithExport(r, in, {m}, 3000, "one mode for all"), 0) << "mode " << m;
        EXPECT_EQ(CompareWithExport(r, in, std::vector<std::int32_t>(3000, m), 3000,
                                    "one mode in an array"),
                  0)
            << "mode " << m;
    }
}

KAVLON_ON_EVERY_TARGET(BatchApi);

// Threads calling at once while the target is being chosen (the first
// call after the restriction is lifted) all get the same results.
TEST(BatchApiThreads, FirstCallsFromManyThreads) {
    const Routine& r = Routines()[3];  // the nozzle: three outputs
    Columns in;
    std::vector<std::int32_t> mode;
    MakeStates(r, 999, 4321, in, mode);
    Columns want(3, std::vector<double>(999));
    std::vector<KavlonStatus> none;
    r.batch(in, mode, want, none);
    for (int round = 0; round < 20; ++round) {
        kavlon::kernels::SetTargetsForTest(0);  // the next call chooses again
        std::vector<Columns> got(8, Columns(3, std::vector<double>(999)));
        std::vector<std::thread> pool;
        for (auto& g : got)
            pool.emplace_back([&r, &in, &mode, &g] {
                std::vector<KavlonStatus> unused;
                r.batch(in, mode, g, unused);
            });
        for (auto& t : pool)
            t.join();
        for (const auto& g : got)
            for (std::size_t k = 0; k < 3; ++k)
                for (std::size_t i = 0; i < 999; ++i)
                    ASSERT_EQ(Bits(g[k][i]), Bits(want[k][i])) << "round " << round;
    }
}

// Sizes that do not match are refused before anything is written.
TEST(BatchApiSizes, MismatchThrowsAndWritesNothing) {
    std::vector<double> p(4, 1e5), T(3, 293.15), rho(4, Untouched), short3(3, Untouched);
    EXPECT_THROW(kavlon::batch::DensityAir(p, T, 0.5, rho), std::invalid_argument);
    for (const double x : rho)
        EXPECT_EQ(x, Untouched);
    EXPECT_THROW(
        kavlon::batch::NozzleQall(p, 293.15, 0.5, 1e5, 293.15, 0.0, 0.1, 0.0, rho, short3, {}),
        std::invalid_argument);
    std::vector<KavlonStatus> status(3);
    EXPECT_THROW((void)kavlon::batch::LFEQall(100.0, p, 293.15, 0.5, 1e5, 293.15, 0.0, 0, 1.0, 1.0,
                                              0.0, 1.0, 0.0, 0.0, rho, {}, {}, status),
                 std::invalid_argument);
    for (const double x : rho)
        EXPECT_EQ(x, Untouched);
    // no output: n = 0, so an input of 4 elements does not match either
    EXPECT_THROW(kavlon::batch::DensityAir(p, 293.15, 0.5, std::span<double>()),
                 std::invalid_argument);
}

}  // namespace

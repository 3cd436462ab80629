// bench_kernels.cpp - the vector kernels beside the scalar exports and a
// memory-traffic floor, as ratios measured in one run.
//
// For each routine and array size the contenders run interleaved, one after
// the other in every round: the kernel (through the batch API), a loop
// calling the scalar export for each element (through libkavlon.so, as a host
// does), and the floor, a loop that reads the same input arrays and writes
// the same output arrays with one addition per element (what the memory
// traffic alone costs).  For exp: the kernel, a loop of kavlon::Exp and a loop
// of glibc's exp.  Each round gives a time per element for each contender and
// the ratios kernel/export, kernel/floor (kernel/glibc for exp) of that round;
// the table shows min, median and max over the rounds (as interleave.h does
// for pairs, here for three contenders and several array sizes).  One thread.
//
//   kavlon_bench_kernels [--big] [--rounds=N] [--only=NAME] [--target=NAME]
//     --only      exp, density, viscosity, nozzle or lfe
//     --big       adds 10^7 and 10^8 elements (needs up to 9 GB for the LFE)
//     --target    forces a dispatch target (AVX3, AVX2, SSE4, SCALAR, NEON)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "air/exp.h"
#include "interleave.h"
#include "kavlon.h"
#include "kavlon/batch.hpp"
#include "kernels/kernels.h"

namespace {

using Clock = std::chrono::steady_clock;
using kavlon_bench::Median;

std::uint64_t Next(std::uint64_t& s) {
    s = s * 6364136223846793005u + 1442695040888963407u;
    return s >> 11;
}
std::vector<double> Uniform(std::size_t n, double a, double b, std::uint64_t seed) {
    std::vector<double> v(n);
    for (double& x : v)
        x = a + (b - a) * static_cast<double>(Next(seed)) * 0x1p-53;
    return v;
}

// Keeps a result alive so that no loop is dropped.
volatile double sink;

struct Contender {
    const char* name;
    std::function<void()> run;
};

struct Case {
    std::string name;
    std::vector<Contender> contenders;  // [0] the kernel
    std::function<double()> checksum;   // reads the outputs
};

// Times one call of f in seconds.
double Time(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return kavlon_bench::Since(t0);
}

void RunCase(const Case& c, std::size_t n, int rounds) {
    // Calls per timing: at least about 2 ms of kernel time.
    const std::size_t k = c.contenders.size();
    std::vector<std::size_t> reps(k, 1);
    for (std::size_t j = 0; j < k; ++j) {
        c.contenders[j].run();  // warm up: pages, caches, the dispatch choice
        const double t = Time(c.contenders[j].run);
        reps[j] = static_cast<std::size_t>(std::max(1.0, std::ceil(2e-3 / std::max(t, 1e-9))));
    }
    std::vector<std::vector<double>> ns(k), ratio(k);
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> t(k);
        for (std::size_t jj = 0; jj < k; ++jj) {
            // every round in another order, so that no contender always follows the same one
            const std::size_t j = (jj + static_cast<std::size_t>(r)) % k;
            const auto t0 = Clock::now();
            for (std::size_t q = 0; q < reps[j]; ++q)
                c.contenders[j].run();
            t[j] = std::chrono::duration<double>(Clock::now() - t0).count() /
                   static_cast<double>(reps[j]);
        }
        for (std::size_t j = 0; j < k; ++j) {
            ns[j].push_back(t[j] * 1e9 / static_cast<double>(n));
            ratio[j].push_back(t[0] / t[j]);
        }
    }
    sink = c.checksum();
    std::printf("| %s | %.0e |", c.name.c_str(), static_cast<double>(n));
    for (std::size_t j = 0; j < k; ++j) {
        std::printf(" %.2f / %.2f / %.2f |", *std::min_element(ns[j].begin(), ns[j].end()),
                    Median(ns[j]), *std::max_element(ns[j].begin(), ns[j].end()));
    }
    for (std::size_t j = 1; j < k; ++j) {
        std::printf(" %.3f / %.3f / %.3f |", *std::min_element(ratio[j].begin(), ratio[j].end()),
                    Median(ratio[j]), *std::max_element(ratio[j].begin(), ratio[j].end()));
    }
    std::printf("\n");
    std::fflush(stdout);
}

void Header(const Case& c) {
    std::printf("\n| %s | n |", c.name.c_str());
    for (const Contender& x : c.contenders)
        std::printf(" %s ns/element (min / median / max) |", x.name);
    for (std::size_t j = 1; j < c.contenders.size(); ++j)
        std::printf(" %s / %s |", c.contenders[0].name, c.contenders[j].name);
    std::printf("\n|---|---:|");
    for (std::size_t j = 0; j < 2 * c.contenders.size() - 1; ++j)
        std::printf("---:|");
    std::printf("\n");
}

// The inputs of the states: p, T, rh of the flowing gas and of the normal
// state, and dp, as a lab file holds them.
struct States {
    std::vector<double> dp, p, T, rh, pn, Tn, rhn;
    explicit States(std::size_t n, bool flows)
        : p(Uniform(n, 80000.0, 110000.0, 1)),
          T(Uniform(n, 273.15, 313.15, 2)),
          rh(Uniform(n, 0.0, 1.0, 3)) {
        if (flows) {
            dp = Uniform(n, 50.0, 2000.0, 4);
            pn = Uniform(n, 101000.0, 101650.0, 5);
            Tn = Uniform(n, 273.15, 293.15, 6);
            rhn = Uniform(n, 0.0, 0.1, 7);
        }
    }
};

// Each routine's case at n elements; the arrays live as long as the case.
struct Bench {
    std::size_t n;
    States s;
    std::vector<double> x, y, z, out1, out2, out3;
    std::vector<KavlonStatus> status;
    Bench(std::size_t n_, bool flows)
        : n(n_), s(n_, flows), out1(n_), out2(flows ? n_ : 0), out3(flows ? n_ : 0) {}
};

Case ExpCase(Bench& b) {
    b.x = Uniform(b.n, -40.0, 10.0, 9);
    Case c{"exp (psv exponents)", {}, [&b] { return b.out1[b.n / 2]; }};
    c.contenders.push_back(
        {"kernel", [&b] { kavlon::kernels::Exp(b.n, b.x.data(), b.out1.data()); }});
    c.contenders.push_back({"kavlon::Exp loop", [&b] {
                                for (std::size_t i = 0; i < b.n; ++i)
                                    b.out1[i] = kavlon::Exp(b.x[i]);
                            }});
    c.contenders.push_back({"glibc exp loop", [&b] {
                                for (std::size_t i = 0; i < b.n; ++i)
                                    b.out1[i] = std::exp(b.x[i]);
                            }});
    return c;
}

// The floor: reads the given input arrays, writes the outputs with one
// addition per element (the same bytes moved as by the kernel).
template <std::size_t I, std::size_t O>
void Floor(std::size_t n, const double* const (&in)[I], double* const (&out)[O]) {
    for (std::size_t i = 0; i < n; ++i) {
        double v = 0.0;
        for (std::size_t k = 0; k < I; ++k)
            v += in[k][i];
        for (std::size_t k = 0; k < O; ++k)
            out[k][i] = v;
    }
}

Case DensityCase(Bench& b) {
    Case c{"DensityAir", {}, [&b] { return b.out1[b.n / 2]; }};
    c.contenders.push_back(
        {"kernel", [&b] { kavlon::batch::DensityAir(b.s.p, b.s.T, b.s.rh, b.out1); }});
    c.contenders.push_back({"export loop", [&b] {
                                for (std::size_t i = 0; i < b.n; ++i)
                                    DensityAir(b.s.p[i], b.s.T[i], b.s.rh[i], &b.out1[i]);
                            }});
    c.contenders.push_back(
        {"floor", [&b] {
             Floor<3, 1>(b.n, {b.s.p.data(), b.s.T.data(), b.s.rh.data()}, {b.out1.data()});
         }});
    return c;
}

Case ViscosityCase(Bench& b) {
    Case c{"ViscosityHumAirKWH (Th = T)", {}, [&b] { return b.out1[b.n / 2]; }};
    c.contenders.push_back(
        {"kernel", [&b] { kavlon::batch::ViscosityHumAir(b.s.p, b.s.T, b.s.T, b.s.rh, b.out1); }});
    c.contenders.push_back({"export loop", [&b] {
                                for (std::size_t i = 0; i < b.n; ++i)
                                    ViscosityHumAirKWH(b.s.p[i], b.s.T[i], b.s.T[i], b.s.rh[i],
                                                       &b.out1[i]);
                            }});
    c.contenders.push_back(
        {"floor", [&b] {
             Floor<3, 1>(b.n, {b.s.p.data(), b.s.T.data(), b.s.rh.data()}, {b.out1.data()});
         }});
    return c;
}

// Nozzle: flowing and normal state per element, one nozzle (K, k).
constexpr double NozzleK = 0.0933, Nozzlek = -3.55e-7;

Case NozzleCase(Bench& b) {
    Case c{
        "NozzleQallPTB", {}, [&b] { return b.out1[b.n / 2] + b.out2[b.n / 2] + b.out3[b.n / 2]; }};
    c.contenders.push_back({"kernel", [&b] {
                                kavlon::batch::NozzleQall(b.s.p, b.s.T, b.s.rh, b.s.pn, b.s.Tn,
                                                          b.s.rhn, NozzleK, Nozzlek, b.out1, b.out2,
                                                          b.out3);
                            }});
    c.contenders.push_back({"export loop", [&b] {
                                for (std::size_t i = 0; i < b.n; ++i)
                                    NozzleQallPTB(b.s.p[i], b.s.T[i], b.s.rh[i], b.s.pn[i],
                                                  b.s.Tn[i], b.s.rhn[i], NozzleK, Nozzlek,
                                                  &b.out1[i], &b.out2[i], &b.out3[i]);
                            }});
    c.contenders.push_back({"floor", [&b] {
                                Floor<6, 3>(b.n,
                                            {b.s.p.data(), b.s.T.data(), b.s.rh.data(),
                                             b.s.pn.data(), b.s.Tn.data(), b.s.rhn.data()},
                                            {b.out1.data(), b.out2.data(), b.out3.data()});
                            }});
    return c;
}

// One normal state for every element (1013.25 hPa, 0 °C, dry), as a
// calibration run has it: given as one value, the kernels compute its
// density once per call; given as arrays of that one value (b.one*), once
// per element, as they did for every call before.  The same doubles.
constexpr double OnePn = 101325.0, OneTn = 273.15, OneRhn = 0.0;

Case NozzleOneNormalCase(Bench& b) {
    b.x.assign(b.n, OnePn);
    b.y.assign(b.n, OneTn);
    b.z.assign(b.n, OneRhn);
    Case c{"NozzleQallPTB, one normal state", {}, [&b] {
               return b.out1[b.n / 2] + b.out2[b.n / 2] + b.out3[b.n / 2];
           }};
    c.contenders.push_back({"kernel, one value", [&b] {
                                kavlon::batch::NozzleQall(b.s.p, b.s.T, b.s.rh, OnePn, OneTn,
                                                          OneRhn, NozzleK, Nozzlek, b.out1, b.out2,
                                                          b.out3);
                            }});
    c.contenders.push_back({"kernel, arrays of it", [&b] {
                                kavlon::batch::NozzleQall(b.s.p, b.s.T, b.s.rh, b.x, b.y, b.z,
                                                          NozzleK, Nozzlek, b.out1, b.out2, b.out3);
                            }});
    c.contenders.push_back({"export loop", [&b] {
                                for (std::size_t i = 0; i < b.n; ++i)
                                    NozzleQallPTB(b.s.p[i], b.s.T[i], b.s.rh[i], OnePn, OneTn,
                                                  OneRhn, NozzleK, Nozzlek, &b.out1[i], &b.out2[i],
                                                  &b.out3[i]);
                            }});
    return c;
}

// LFE: dp, flowing and normal state per element; one calibration record
// (mode 1, the dimensionless calibration of the check values).
constexpr double LfeS = 8.857e-11, LfeD = 1.98, LfeC[4] = {9.46e-4, 1.93e-5, 4.34e-9, 7.04e-12};

Case LfeCase(Bench& b) {
    b.status.assign(b.n, 0);
    Case c{"LFEQall (mode 1)", {}, [&b] {
               return b.out1[b.n / 2] + b.out2[b.n / 2] + b.out3[b.n / 2];
           }};
    c.contenders.push_back({"kernel", [&b] {
                                (void)kavlon::batch::LFEQall(b.s.dp, b.s.p, b.s.T, b.s.rh, b.s.pn,
                                                             b.s.Tn, b.s.rhn, 1, LfeS, LfeD,
                                                             LfeC[0], LfeC[1], LfeC[2], LfeC[3],
                                                             b.out1, b.out2, b.out3, b.status);
                            }});
    c.contenders.push_back({"export loop", [&b] {
                                for (std::size_t i = 0; i < b.n; ++i)
                                    b.status[i] = LFEQall(b.s.dp[i], b.s.p[i], b.s.T[i], b.s.rh[i],
                                                          b.s.pn[i], b.s.Tn[i], b.s.rhn[i], 1, LfeS,
                                                          LfeD, LfeC[0], LfeC[1], LfeC[2], LfeC[3],
                                                          &b.out1[i], &b.out2[i], &b.out3[i]);
                            }});
    c.contenders.push_back({"floor", [&b] {
                                Floor<7, 3>(
                                    b.n,
                                    {b.s.dp.data(), b.s.p.data(), b.s.T.data(), b.s.rh.data(),
                                     b.s.pn.data(), b.s.Tn.data(), b.s.rhn.data()},
                                    {b.out1.data(), b.out2.data(), b.out3.data()});
                                for (std::size_t i = 0; i < b.n; ++i)
                                    b.status[i] = 0;
                            }});
    return c;
}

Case LfeOneNormalCase(Bench& b) {
    b.status.assign(b.n, 0);
    b.x.assign(b.n, OnePn);
    b.y.assign(b.n, OneTn);
    b.z.assign(b.n, OneRhn);
    Case c{"LFEQall (mode 1), one normal state", {}, [&b] {
               return b.out1[b.n / 2] + b.out2[b.n / 2] + b.out3[b.n / 2];
           }};
    c.contenders.push_back({"kernel, one value", [&b] {
                                (void)kavlon::batch::LFEQall(b.s.dp, b.s.p, b.s.T, b.s.rh, OnePn,
                                                             OneTn, OneRhn, 1, LfeS, LfeD, LfeC[0],
                                                             LfeC[1], LfeC[2], LfeC[3], b.out1,
                                                             b.out2, b.out3, b.status);
                            }});
    c.contenders.push_back({"kernel, arrays of it", [&b] {
                                (void)kavlon::batch::LFEQall(b.s.dp, b.s.p, b.s.T, b.s.rh, b.x, b.y,
                                                             b.z, 1, LfeS, LfeD, LfeC[0], LfeC[1],
                                                             LfeC[2], LfeC[3], b.out1, b.out2,
                                                             b.out3, b.status);
                            }});
    c.contenders.push_back({"export loop", [&b] {
                                for (std::size_t i = 0; i < b.n; ++i)
                                    b.status[i] = LFEQall(b.s.dp[i], b.s.p[i], b.s.T[i], b.s.rh[i],
                                                          OnePn, OneTn, OneRhn, 1, LfeS, LfeD,
                                                          LfeC[0], LfeC[1], LfeC[2], LfeC[3],
                                                          &b.out1[i], &b.out2[i], &b.out3[i]);
                            }});
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    bool big = false;
    int rounds = 11;
    std::string only, target;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--big")
            big = true;
        else if (a.rfind("--rounds=", 0) == 0)
            rounds = std::atoi(a.c_str() + 9);
        else if (a.rfind("--only=", 0) == 0)
            only = a.substr(7);
        else if (a.rfind("--target=", 0) == 0)
            target = a.substr(9);
        else {
            std::fprintf(stderr, "usage: %s [--big] [--rounds=N] [--only=NAME] [--target=NAME]\n",
                         argv[0]);
            return 2;
        }
    }
    // What the processor offers, before any restriction.
    const kavlon::batch::Dispatch choice = kavlon::batch::Choice();
    if (!target.empty()) {
        std::int64_t bit = 0;
        for (std::int64_t t = kavlon::kernels::CompiledTargets(); t != 0; t &= t - 1)
            if (target == kavlon::kernels::TargetName(t & -t)) bit = t & -t;
        if (bit == 0 || (kavlon::kernels::SupportedTargets() & bit) == 0) {
            std::fprintf(stderr, "target %s is not compiled in or not run by this processor\n",
                         target.c_str());
            return 2;
        }
        kavlon::kernels::SetTargetsForTest(bit);
    }
    std::printf(
        "dispatch target: %s (the processor runs %s; %s); exports' routines: %s; %d rounds, "
        "interleaved; one thread; %s\n",
        kavlon::kernels::TargetName(kavlon::kernels::ActiveTarget()), choice.runs, choice.processor,
        choice.routines, rounds, kavlon_bench::Processor().c_str());

    std::vector<std::size_t> sizes = {1000, 10000, 100000, 1000000};
    if (big) {
        sizes.push_back(10000000);
        sizes.push_back(100000000);
    }
    using Maker = Case (*)(Bench&);
    struct Routine {
        const char* name;
        bool flows;
        Maker make;
    };
    const Routine routines[] = {
        {"exp", false, &ExpCase},
        {"density", false, &DensityCase},
        {"viscosity", false, &ViscosityCase},
        {"nozzle", true, &NozzleCase},
        {"nozzle-one-normal", true, &NozzleOneNormalCase},
        {"lfe", true, &LfeCase},
        {"lfe-one-normal", true, &LfeOneNormalCase},
    };
    for (const Routine& r : routines) {
        if (!only.empty() && only != r.name) continue;
        bool first = true;
        for (const std::size_t n : sizes) {
            Bench b(n, r.flows);
            const Case c = r.make(b);
            if (first) Header(c);
            first = false;
            RunCase(c, n, n >= 10000000 ? std::min(rounds, 5) : rounds);
        }
    }
    return 0;
}

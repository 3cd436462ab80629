// processor_host - the library's two choices on the processor it runs on,
// and the bits they give: run natively and under qemu-x86_64 -cpu MODEL
// (check_processors.cmake), it prints
//   routines fused|baseline   the exports' routine (kavlon::batch::Choice)
//   kernels AVX2              the kernels' target
//   differ 0                  elements where a batch routine and its export
//                             (libkavlon.so) differ in a bit or a status
//   digest 0123456789abcdef   FNV-1a of every output and status
// over states that mix physical values with hostile ones (NaN of both signs
// and payloads, infinities, zeros, subnormals, huge values, failing LFE
// modes and divisors), every fifth element one input replaced.  A choice
// the processor or its OS cannot run ends in SIGILL instead.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "kavlon.h"
#include "kavlon/batch.hpp"

namespace {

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
    std::numeric_limits<double>::max(),
    1e-300,
};

constexpr std::size_t N = 6000;
// Columns: p T rh p2 T2 rh2 K k dp s d c0 c1 c2 c3.
enum { P, T, RH, P2, T2, RH2, K, KK, DP, S, D, C0, C1, C2, C3, Columns };

std::uint64_t digest = 0xcbf29ce484222325u;
long differ = 0;

void Mix(std::uint64_t v) {
    for (int b = 0; b < 8; ++b) {
        digest ^= (v >> (8 * b)) & 0xFF;
        digest *= 0x100000001b3u;
    }
}

void Compare(const double* got, const double* want, std::size_t count) {
    bool same = true;
    for (std::size_t k = 0; k < count; ++k) {
        Mix(std::bit_cast<std::uint64_t>(got[k]));
        same =
            same && std::bit_cast<std::uint64_t>(got[k]) == std::bit_cast<std::uint64_t>(want[k]);
    }
    if (!same) ++differ;
}

}  // namespace

int main() {
    std::vector<std::vector<double>> c(Columns, std::vector<double>(N));
    std::vector<std::int32_t> mode(N);
    Generator g{0x9E3779B97F4A7C15u};
    for (std::size_t i = 0; i < N; ++i) {
        c[P][i] = g.Uniform(20e3, 1e6), c[T][i] = g.Uniform(233.15, 423.15);
        c[RH][i] = g.Uniform(0.0, 1.0), c[P2][i] = g.Uniform(80e3, 110e3);
        c[T2][i] = g.Uniform(273.15, 298.15), c[RH2][i] = g.Uniform(0.0, 1.0);
        c[K][i] = g.Uniform(1e-5, 1.0), c[KK][i] = g.Uniform(-1e-8, 1e-8);
        c[DP][i] = g.Uniform(0.0, 2500.0);
        const int kind = static_cast<int>(g.Uniform(0.0, 20.0));
        mode[i] = kind == 0 ? 2 : (kind == 1 ? -1 : (kind % 2));
        c[S][i] = mode[i] == 1 ? g.Uniform(1e-11, 1e-10) : g.Uniform(0.5, 2.0);
        c[D][i] = kind == 2 ? 0x1p-53 : g.Uniform(0.5, 2.0);
        c[C0][i] = g.Uniform(-1e-3, 1e-3), c[C1][i] = g.Uniform(1e-5, 1e-4);
        c[C2][i] = g.Uniform(-1e-8, 1e-8), c[C3][i] = g.Uniform(-1e-11, 1e-11);
        if (i % 5 == 4) {
            const auto k = static_cast<std::size_t>(g.Uniform(0.0, Columns));
            c[k][i] = Hostile[static_cast<std::size_t>(
                g.Uniform(0.0, sizeof Hostile / sizeof Hostile[0]))];
        }
    }
    const kavlon::batch::Dispatch choice = kavlon::batch::Choice();
    std::printf("routines %s\nkernels %s\n", choice.routines, choice.kernels);
    std::fflush(stdout);

    std::vector<double> o1(N, -1.0), o2(N, -1.0), o3(N, -1.0);
    kavlon::batch::DensityAir(c[P], c[T], c[RH], o1);
    for (std::size_t i = 0; i < N; ++i) {
        double w = 0;
        DensityAir(c[P][i], c[T][i], c[RH][i], &w);
        Compare(&o1[i], &w, 1);
    }
    kavlon::batch::DensityAirH(c[P], c[T], c[RH], c[P2], c[T2], o1);
    for (std::size_t i = 0; i < N; ++i) {
        double w = 0;
        DensityAirH(c[P][i], c[T][i], c[RH][i], c[P2][i], c[T2][i], &w);
        Compare(&o1[i], &w, 1);
    }
    kavlon::batch::ViscosityHumAir(c[P], c[T], c[T2], c[RH], o1);
    for (std::size_t i = 0; i < N; ++i) {
        double w = 0;
        ViscosityHumAirKWH(c[P][i], c[T][i], c[T2][i], c[RH][i], &w);
        Compare(&o1[i], &w, 1);
    }
    kavlon::batch::NozzleQall(c[P], c[T], c[RH], c[P2], c[T2], c[RH2], c[K], c[KK], o1, o2, o3);
    for (std::size_t i = 0; i < N; ++i) {
        double got[3] = {o1[i], o2[i], o3[i]}, w[3];
        NozzleQallPTB(c[P][i], c[T][i], c[RH][i], c[P2][i], c[T2][i], c[RH2][i], c[K][i], c[KK][i],
                      &w[0], &w[1], &w[2]);
        Compare(got, w, 3);
    }
    std::vector<KavlonStatus> st(N);
    o1.assign(N, -1.0), o2.assign(N, -1.0), o3.assign(N, -1.0);
    kavlon::batch::LFEQall(c[DP], c[P], c[T], c[RH], c[P2], c[T2], c[RH2], mode, c[S], c[D], c[C0],
                           c[C1], c[C2], c[C3], o1, o2, o3, st);
    for (std::size_t i = 0; i < N; ++i) {
        double got[4] = {o1[i], o2[i], o3[i], static_cast<double>(st[i])};
        double w[4] = {-1.0, -1.0, -1.0, 0.0};
        w[3] =
            LFEQall(c[DP][i], c[P][i], c[T][i], c[RH][i], c[P2][i], c[T2][i], c[RH2][i], mode[i],
                    c[S][i], c[D][i], c[C0][i], c[C1][i], c[C2][i], c[C3][i], &w[0], &w[1], &w[2]);
        Compare(got, w, 4);
    }
    std::printf("differ %ld\ndigest %016llx\n", differ, static_cast<unsigned long long>(digest));
    return differ == 0 ? 0 : 1;
}

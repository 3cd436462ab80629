// fuzz_input.h - turns libFuzzer's bytes into export arguments, and the
// checks shared by the harnesses.
//
// Each double costs one tag byte and, for raw bit patterns, eight more:
//   tag >= 0x80         the next 8 bytes, as they are (any bit pattern);
//   0x40 <= tag < 0x80  a value of the table below with the low 8 bits of
//                       its representation XOR-ed with the next byte (a
//                       few ulp beside an edge);
//   tag < 0x40          a value of the table below.
// Bytes past the end of the input read as 0.  The table holds the IEEE edges
// (zeros, subnormals, infinities, NaNs of both signs, quiet and signalling)
// and the library's own: laboratory states, the reference states, the
// 2^-52 divisor limit, and temperatures where the saturation vapour pressure
// exp(A*T^2 + B*T + C + D/T) overflows (about 8067 K) or runs through the
// subnormals to 0 (about 8.1 K to 8.6 K).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "../common/bits.h"

namespace kavlon_fuzz {

using kavlon_test::Bits;
using kavlon_test::FromBits;

// NaN test on the representation, so that it raises no flag and needs no
// floating-point compare in the harness.
inline bool IsNaN(double x) {
    const std::uint64_t u = Bits(x) & 0x7FFFFFFFFFFFFFFFull;
    return u > 0x7FF0000000000000ull;
}

// The caller's out-doubles start as this signalling NaN: arithmetic never
// produces it, so a result that still has it was not written.
inline constexpr std::uint64_t PoisonBits = 0x7FF4DEADBEEF0BADull;

inline constexpr std::uint64_t SpecialBits[] = {
    0x0000000000000000ull,  // +0
    0x8000000000000000ull,  // -0
    0x3FF0000000000000ull,  // 1
    0xBFF0000000000000ull,  // -1
    0x3FE0000000000000ull,  // 0.5
    0x4059000000000000ull,  // 100 (hPa to Pa, percent)
    0x3F847AE147AE147Bull,  // 0.01
    0x4071266666666666ull,  // 273.15 K
    0xC071266666666666ull,  // -273.15 degrees Celsius
    0x4072526666666666ull,  // 293.15 K
    0x40726428F5C28F5Cull,  // 294.26 K
    0x40F86A0000000000ull,  // 100000 Pa
    0x40F8BCD000000000ull,  // 101325 Pa
    0x4034000000000000ull,  // 20 degrees Celsius
    0x408F400000000000ull,  // 1000 (hPa)
    0x4049000000000000ull,  // 50 percent
    0x3CB0000000000000ull,  // 2^-52, the smallest divisor accepted
    0xBCB0000000000000ull,  // -2^-52
    0x3CAFFFFFFFFFFFFFull,  // just below 2^-52
    0x0000000000000001ull,  // smallest subnormal
    0x800FFFFFFFFFFFFFull,  // largest negative subnormal
    0x0010000000000000ull,  // smallest normal
    0x7FEFFFFFFFFFFFFFull,  // largest double
    0xFFEFFFFFFFFFFFFFull,  // most negative double
    0x7FF0000000000000ull,  // +inf
    0xFFF0000000000000ull,  // -inf
    0x7FF8000000000000ull,  // quiet NaN
    0xFFF8000000000000ull,  // quiet NaN, sign set
    0x7FF0000000000001ull,  // signalling NaN
    0xFFF4000000000123ull,  // signalling NaN with payload, sign set
    0x7FFDEADBEEF00001ull,  // quiet NaN with payload
    0x40BF830000000000ull,  // 8067 K: vapour pressure near overflow
    0x4020333333333333ull,  // 8.1 K: vapour pressure subnormal
    0x4021333333333333ull,  // 8.6 K
    0x408438C49BA5E354ull,  // 647.096 K, the critical point of water
    0x3FF8000000000000ull,  // 1.5 (rh above saturation)
    0x3E7AD7F29ABCAF48ull,  // 1e-7 (a nozzle's pressure coefficient, 1/Pa)
    0x01A56E1FC2F8F359ull,  // 1e-300
    0x7E37E43C8800759Cull,  // 1e300
    0x4000000000000000ull,  // 2
};
inline constexpr std::size_t SpecialCount = sizeof SpecialBits / sizeof SpecialBits[0];

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    std::uint16_t U16() {
        const std::uint16_t lo = Byte();
        return static_cast<std::uint16_t>(lo | (Byte() << 8));
    }

    std::uint64_t U64() {
        std::uint64_t u = 0;
        for (int i = 0; i < 8; ++i)
            u |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        return u;
    }

    double Double() {
        const std::uint8_t tag = Byte();
        if (tag >= 0x80) return FromBits(U64());
        const std::uint64_t base = SpecialBits[tag % SpecialCount];
        if (tag >= 0x40) return FromBits(base ^ Byte());
        return FromBits(base);
    }

    // The calibration mode: mostly -1, 0, 1, 2; any int32 when the tag's
    // high bit is set.
    std::int32_t Mode() {
        const std::uint8_t tag = Byte();
        if (tag >= 0x80) {
            std::uint32_t u = 0;
            for (int i = 0; i < 4; ++i)
                u |= static_cast<std::uint32_t>(Byte()) << (8 * i);
            std::int32_t m;
            std::memcpy(&m, &u, sizeof m);
            return m;
        }
        return static_cast<std::int32_t>(tag % 4) - 1;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A broken property: report it and abort, which libFuzzer records as a crash
// together with the input.
[[noreturn]] inline void Fail(const char* what, const char* detail) {
    std::fprintf(stderr, "property broken: %s (%s)\n", what, detail);
    std::abort();
}

inline void Check(bool ok, const char* what, const char* detail = "") {
    if (!ok) Fail(what, detail);
}

// The one NaN that a computing export writes.
inline constexpr std::uint64_t QuietNaNBits = 0x7FF8000000000000ull;

// A result of a computing export: any NaN in it is the one quiet NaN.
inline void CheckNaN(double x, const char* name) {
    Check(!IsNaN(x) || Bits(x) == QuietNaNBits, "every NaN written is 0x7FF8000000000000", name);
}

// Two doubles that must be the same: bit for bit.  Same::Result: a is the
// library's result and b the harness's own arithmetic, whose NaN (of
// whatever sign and payload the processor gives) stands for the library's
// one quiet NaN.
enum class Same { Bits, Result };

inline void CheckSame(double a, double b, Same how, const char* what) {
    if (how == Same::Result && IsNaN(b)) b = FromBits(QuietNaNBits);
    if (Bits(a) == Bits(b)) return;
    char detail[96];
    std::snprintf(detail, sizeof detail, "%016llx vs %016llx",
                  static_cast<unsigned long long>(Bits(a)),
                  static_cast<unsigned long long>(Bits(b)));
    Fail(what, detail);
}

// The calling thread's floating-point control settings: MXCSR without its
// six sticky exception flags, and the x87 control word.  A call may add
// flags; it must leave every control bit as it found it.
struct FpControl {
    std::uint32_t mxcsr = 0;
    std::uint16_t x87 = 0;
    bool operator==(const FpControl&) const = default;
};

inline FpControl ReadFpControl() {
    FpControl c;
#if defined(__x86_64__) || defined(__i386__)
    c.mxcsr = _mm_getcsr() & ~0x3Fu;
    std::uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    c.x87 = cw;
#endif
    return c;
}

// Environments that hosts leave behind: x87 precision cut to 53 or 24 bits
// (MSVC-built hosts, legacy Direct3D), exceptions unmasked (Delphi hosts:
// x87 0x1332, MXCSR 0x1900), flush-to-zero with denormals-are-zero, rounding
// toward zero.  Entry 0 is the default of Linux and of Windows x64.
struct FpEnvironment {
    std::uint32_t mxcsr;
    std::uint16_t x87;
};

inline constexpr FpEnvironment Environments[] = {
    {0x1F80, 0x037F}, {0x1F80, 0x027F}, {0x1F80, 0x007F}, {0x1F80, 0x1332},
    {0x1900, 0x037F}, {0x9FC0, 0x037F}, {0x7F80, 0x037F}, {0x1900, 0x1332},
};
inline constexpr std::size_t EnvironmentCount = sizeof Environments / sizeof Environments[0];

// Installs an environment with every sticky flag cleared first, so that
// unmasking an exception never trips over a flag raised earlier.
inline void SetFpEnvironment(const FpEnvironment& e) {
#if defined(__x86_64__) || defined(__i386__)
    const std::uint16_t cw = e.x87;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw) : "memory");
    _mm_setcsr(e.mxcsr);
#else
    (void)e;
#endif
}

// A result under a host's environment must be the default environment's.
inline void CheckSameUnder(const FpEnvironment& e, double got, double want, const char* name) {
    if (Bits(got) == Bits(want)) return;
    char detail[160];
    std::snprintf(detail, sizeof detail, "%s under MXCSR %04x, x87 %04x: %016llx, default: %016llx",
                  name, static_cast<unsigned>(e.mxcsr), static_cast<unsigned>(e.x87),
                  static_cast<unsigned long long>(Bits(got)),
                  static_cast<unsigned long long>(Bits(want)));
    Fail("the same result whatever the caller's environment", detail);
}

// Calls an export with the caller's control settings watched: they must be
// the same after the call as before it.
template <typename Call>
auto Watched(const char* name, Call call) {
    const FpControl before = ReadFpControl();
    const auto status = call();
    Check(ReadFpControl() == before, "floating-point control settings unchanged", name);
    return status;
}

}  // namespace kavlon_fuzz

// choice.cpp - kavlon::batch::Choice (kavlon/choice.hpp): what the library
// chose on this processor, and what the processor offers, in words.
#include <hwy/targets.h>

#include <cstddef>
#include <cstdint>

#include "cpu/cpu.h"
#include "kavlon/choice.hpp"
#include "kernels/kernels.h"

namespace kavlon::batch {

namespace {

// Appends `word` to the zero-terminated text in `buf` (`size` bytes),
// after a space unless the text is empty or the word begins with ';'; cut
// at the end.
template <std::size_t size>
void Append(char (&buf)[size], const char* word) {
    std::size_t at = 0;
    while (at < size - 1 && buf[at] != '\0')
        ++at;
    if (at > 0 && *word != ';' && at < size - 1) buf[at++] = ' ';
    for (; *word != '\0' && at < size - 1; ++word)
        buf[at++] = *word;
    buf[at] = '\0';
}

}  // namespace

Dispatch Choice() noexcept {
    Dispatch d{};
    d.kernels = kernels::TargetName(kernels::ActiveTarget());
    const std::int64_t runs = kernels::CompiledTargets() & kernels::SupportedTargets();
    // Highway's bits: the better target has the lower bit.
    for (std::int64_t rest = runs; rest != 0; rest &= rest - 1)
        Append(d.runs, kernels::TargetName(rest & -rest));
#if HWY_ARCH_X86
    const cpu::Features f = cpu::Read();
    d.routines = cpu::RunsFused(f) ? "fused" : "baseline";
    Append(d.processor, "x86-64:");
    const struct {
        bool has;
        const char* name;
    } features[] = {{f.ssse3, "SSSE3"},     {f.sse42, "SSE4.2"}, {f.aes, "AES"},
                    {f.pclmul, "PCLMUL"},   {f.avx, "AVX"},      {f.fma, "FMA"},
                    {f.f16c, "F16C"},       {f.avx2, "AVX2"},    {f.bmi2, "BMI2"},
                    {f.avx512f, "AVX-512F"}};
    for (const auto& x : features) {
        if (x.has) Append(d.processor, x.name);
    }
    if (!f.osxsave) {
        Append(d.processor, "; OS saves SSE only (no OSXSAVE)");
    } else {
        Append(d.processor, "; OS saves SSE");
        if (cpu::OsSavesAvx(f)) Append(d.processor, "AVX");
        if (cpu::OsSavesAvx512(f)) Append(d.processor, "AVX-512");
    }
#else
    d.routines = "fused";  // FMA is part of the base architecture
    Append(d.processor, "AArch64: NEON");
#endif
    return d;
}

}  // namespace kavlon::batch

// kavlon/batch.hpp - the batch API of Kavlon (C++20): the composite routines
// of the C interface over arrays, element by element the very doubles the
// scalar exports return.
//
// Each function computes n elements, n being the size of its outputs (every
// output given must have that size; an output span left empty is not
// written).  Each input is either an array of n values or one value for
// every element (a plain double, or a span of size 1):
//
//   std::vector<double> p = ..., T = ..., rh = ..., rho(p.size());
//   kavlon::batch::DensityAir(p, T, rh, rho);
//       // rho[i] = DensityAir(p[i], T[i], rh[i])
//   kavlon::batch::DensityAir(p, 293.15, 0.5, rho);  // one T and rh for all
//
// Units and the meaning of every argument are those of the export of the
// same name (kavlon.h): SI units (Pa, K, relative humidity as a fraction).
// An output may be the very array of an input (computing in place); outputs
// must not overlap one another or an input partially.  Sizes that do not
// match throw std::invalid_argument, before anything is computed; nothing
// else throws.  Each call runs inside the library's floating-point guard
// (the caller's environment is restored after), takes no lock and allocates
// nothing.
//
// Link with the CMake target Kavlon::batch (kavlon_kernels), built on Linux
// for x86-64 and AArch64: from the installed package,
//
//   find_package(Kavlon 1.0 REQUIRED COMPONENTS batch)
//   target_link_libraries(prog PRIVATE Kavlon::batch)
//
// (on x86-64 it finds Highway, libhwy-dev), or from a project that adds
// Kavlon with add_subdirectory.  It runs the library's vector kernels, on
// the best instruction set the processor has (chosen at the first call);
// kavlon::batch::Choice() (kavlon/choice.hpp, included here) names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "kavlon.h"
#include "kavlon/batch_detail.hpp"
#include "kavlon/choice.hpp"
#include "kavlon/moist_air.hpp"

namespace kavlon::batch {

namespace detail {

// An input: n values, or one for all.
template <typename T>
class Input {
  public:
    Input(T value) noexcept
        : value_(value),
          data_(nullptr),
          size_(1) {}  // NOLINT: implicit on purpose
    Input(std::span<const T> values) noexcept
        : value_(), data_(values.data()), size_(values.size()) {}
    template <std::ranges::contiguous_range R>
    requires std::is_same_v<std::remove_cvref_t<std::ranges::range_value_t<R>>,
                            T>
    Input(const R &values)
    noexcept  // NOLINT: vectors, arrays, spans
        : value_(),
          data_(std::ranges::data(values)),
          size_(std::ranges::size(values)) {}

    std::size_t size() const noexcept { return size_; }
    // The column for n elements (the object must outlive the kernel call).
    auto Column() const noexcept {
        using C = std::conditional_t<std::is_same_v<T, double>, detail::Column,
                                     detail::ColumnInt>;
        if (data_ == nullptr) return C{&value_, 0};
        return C{data_, size_ == 1 ? std::size_t{0} : std::size_t{1}};
    }

  private:
    T value_;
    const T *data_;
    std::size_t size_;
};

// The n of a call: the common size of the outputs given.
inline std::size_t Count(const char *routine,
                         std::initializer_list<std::size_t> outputs) {
    std::size_t n = 0;
    bool any = false;
    for (const std::size_t s : outputs) {
        if (s == 0) continue;
        if (any && s != n)
            throw std::invalid_argument(std::string("kavlon::batch::") +
                                        routine +
                                        ": the outputs differ in size");
        n = s;
        any = true;
    }
    return n;
}

// Every input has n elements or one.
template <typename... I>
inline void CheckInputs(const char *routine, std::size_t n,
                        const I &...inputs) {
    int position = 0;
    const auto check = [&](std::size_t size) {
        ++position;
        if (size != n && size != 1)
            throw std::invalid_argument(
                std::string("kavlon::batch::") + routine + ": input " +
                std::to_string(position) + " has " + std::to_string(size) +
                " elements, the outputs " + std::to_string(n));
    };
    (check(inputs.size()), ...);
}

inline double *Out(std::span<double> s) noexcept {
    return s.empty() ? nullptr : s.data();
}

}  // namespace detail

using In = detail::Input<double>;           // an input of doubles
using InInt = detail::Input<std::int32_t>;  // the calibration mode of the LFE

// DensityAir - density of moist air, CIPM-81 (kavlon.h: DensityAir).
//   given:    p (Pa), T (K), rh (fraction)
//   returned: rho (kg/m^3)
inline void DensityAir(In p, In T, In rh, std::span<double> rho) {
    const std::size_t n = rho.size();
    detail::CheckInputs("DensityAir", n, p, T, rh);
    detail::DensityAir(n, p.Column(), T.Column(), rh.Column(), rho.data());
}

// DensityAirH - density with the humidity measured at (p_h, T_h) (kavlon.h:
// DensityAirH).
//   given:    p (Pa), T (K), rh_h (fraction), p_h (Pa), T_h (K)
//   returned: rho (kg/m^3)
inline void DensityAirH(In p, In T, In rh_h, In p_h, In T_h,
                        std::span<double> rho) {
    const std::size_t n = rho.size();
    detail::CheckInputs("DensityAirH", n, p, T, rh_h, p_h, T_h);
    detail::DensityAirH(n, p.Column(), T.Column(), rh_h.Column(), p_h.Column(),
                        T_h.Column(), rho.data());
}

// ViscosityHumAir - dynamic viscosity of humid air, the humidity rh measured
// at Th (kavlon.h: ViscosityHumAirKWH; ViscosityHumAirKW is Th = T).
//   given:    p (Pa), T (K), Th (K), rh (fraction)
//   returned: eta (Pa s)
inline void ViscosityHumAir(In p, In T, In Th, In rh, std::span<double> eta) {
    const std::size_t n = eta.size();
    detail::CheckInputs("ViscosityHumAir", n, p, T, Th, rh);
    detail::ViscosityHumAir(n, p.Column(), T.Column(), Th.Column(), rh.Column(),
                            eta.data());
}

// NozzleQall - the three flows through a critical flow nozzle (kavlon.h:
// NozzleQallPTB).
//   given:    p, T, rh        flowing state (Pa, K, fraction)
//             p_n, T_n, rh_n  normal state (Pa, K, fraction)
//             K, k            nozzle constant, pressure coefficient (1/Pa)
//   returned: Qv, Qm, Qn      (each may be left empty: not computed out)
inline void NozzleQall(In p, In T, In rh, In p_n, In T_n, In rh_n, In K, In k,
                       std::span<double> Qv, std::span<double> Qm,
                       std::span<double> Qn) {
    const std::size_t n =
        detail::Count("NozzleQall", {Qv.size(), Qm.size(), Qn.size()});
    detail::CheckInputs("NozzleQall", n, p, T, rh, p_n, T_n, rh_n, K, k);
    detail::NozzleQall(n, p.Column(), T.Column(), rh.Column(), p_n.Column(),
                       T_n.Column(), rh_n.Column(), K.Column(), k.Column(),
                       detail::Out(Qv), detail::Out(Qm), detail::Out(Qn));
}

// LFEQall - the three flows through a laminar flow element (kavlon.h:
// LFEQall), with the status of each element.
//   given:    dp (Pa); p, T, rh, p_n, T_n, rh_n as NozzleQall; mode (0 or 1),
//             s, d, c0..c3: the calibration record
//   returned: Qv, Qm, Qn  written only where status[i] is StatusOk (each may
//                         be left empty)
//             status      the status of each element (size n)
//             result      StatusOk, or the status of the first element that
//                         failed (StatusLFEModeInvalid,
//                         StatusLFEDivisorTooSmall)
inline KavlonStatus LFEQall(In dp, In p, In T, In rh, In p_n, In T_n, In rh_n,
                            InInt mode, In s, In d, In c0, In c1, In c2, In c3,
                            std::span<double> Qv, std::span<double> Qm,
                            std::span<double> Qn,
                            std::span<KavlonStatus> status) {
    const std::size_t n = status.size();
    if (detail::Count("LFEQall", {Qv.size(), Qm.size(), Qn.size(), n}) != n)
        throw std::invalid_argument(
            "kavlon::batch::LFEQall: the outputs differ in size from status");
    detail::CheckInputs("LFEQall", n, dp, p, T, rh, p_n, T_n, rh_n, mode, s, d,
                        c0, c1, c2, c3);
    return detail::LFEQall(
        n, dp.Column(), p.Column(), T.Column(), rh.Column(), p_n.Column(),
        T_n.Column(), rh_n.Column(), mode.Column(), s.Column(), d.Column(),
        c0.Column(), c1.Column(), c2.Column(), c3.Column(), detail::Out(Qv),
        detail::Out(Qm), detail::Out(Qn), status.data());
}

// ---- Humidity and the editions (kavlon/moist_air.hpp) ----------------------
// Element by element the doubles of the C++ API (kavlon/moist_air.hpp), NaN
// included; the phase and the edition hold for the whole call.

// MoleFractionFromDewPoint - xv (mol/mol) of air of dew point (Phase::Water,
// supercooled below 0 degC) or frost point (Phase::Ice) Td (K), read at the
// pressure p_m (Pa): air::MoleFraction(Humidity::DewPoint(Td, p_m)), or
// Humidity::FrostPoint.
inline void MoleFractionFromDewPoint(air::Phase phase, In Td, In p_m,
                                     std::span<double> xv) {
    const std::size_t n = xv.size();
    detail::CheckInputs("MoleFractionFromDewPoint", n, Td, p_m);
    detail::MoleFractionFromDewPoint(n, static_cast<int>(phase), Td.Column(),
                                     p_m.Column(), xv.data());
}

// DewPointFromMoleFraction - the dew point (Phase::Water) or frost point
// (Phase::Ice), K, of air of mole fraction xv at p_m (Pa):
// air::FromMoleFraction(Quantity::DewPoint or FrostPoint, xv, p_m, T).
inline void DewPointFromMoleFraction(air::Phase phase, In xv, In p_m,
                                     std::span<double> Td) {
    const std::size_t n = Td.size();
    detail::CheckInputs("DewPointFromMoleFraction", n, xv, p_m);
    detail::DewPointFromMoleFraction(n, static_cast<int>(phase), xv.Column(),
                                     p_m.Column(), Td.data());
}

// DensityOf - the density (kg/m^3) of moist air of mole fraction xv at
// (p Pa, T K) after the edition eq with the CO2 fraction xCO2 (mol/mol):
// air::DensityOf(eq, p, T, xv, xCO2).rho.
inline void DensityOf(air::Equation eq, In p, In T, In xv, In xCO2,
                      std::span<double> rho) {
    const std::size_t n = rho.size();
    detail::CheckInputs("DensityOf", n, p, T, xv, xCO2);
    detail::DensityOfEdition(n, static_cast<int>(eq), p.Column(), T.Column(),
                             xv.Column(), xCO2.Column(), rho.data());
}

// DensityFromDewPoint - the density of air at (p, T) whose dew point
// (Phase::Water) or frost point (Phase::Ice) Td was read at p_m, after the
// edition eq with xCO2: air::DensityOf(eq, p, T, Humidity::DewPoint(Td,
// p_m), xCO2).rho (or Humidity::FrostPoint).
inline void DensityFromDewPoint(air::Equation eq, air::Phase phase, In p, In T,
                                In Td, In p_m, In xCO2, std::span<double> rho) {
    const std::size_t n = rho.size();
    detail::CheckInputs("DensityFromDewPoint", n, p, T, Td, p_m, xCO2);
    detail::DensityFromDewPoint(
        n, static_cast<int>(eq), static_cast<int>(phase), p.Column(),
        T.Column(), Td.Column(), p_m.Column(), xCO2.Column(), rho.data());
}

}  // namespace kavlon::batch

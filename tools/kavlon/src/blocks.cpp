// blocks.cpp - the exports that have a vector kernel, over a block of rows:
// the batch API of the library (kavlon/batch.hpp), which gives each element
// the very double the export returns (NaN included), on whichever
// instruction set the processor runs; so do the density editions from a
// dew or frost point, each element the double of kavlon/moist_air.hpp.
#include "blocks.h"

#include <algorithm>

#include "frame/export_bodies.h"
#include "kavlon.h"
#include "kavlon/batch.hpp"

namespace kcli {

namespace {

namespace batch = kavlon::batch;
namespace calls = kavlon::calls;
using Columns = const std::span<const double>*;

std::span<double> result(double* out, std::size_t n) { return {out, n}; }

// The practical units of the exports ending in "2" made SI by the export's
// own operations (frame/export_bodies.h: x * 100.0 for hPa, t + 273.15 for C,
// x * 0.01 for %), so that the kernel gets the doubles the export computes
// with.
std::span<const double> times(std::span<const double> x, double factor, double* to) {
    for (std::size_t i = 0; i < x.size(); ++i)
        to[i] = x[i] * factor;
    return {to, x.size()};
}
std::span<const double> plus(std::span<const double> x, double offset, double* to) {
    for (std::size_t i = 0; i < x.size(); ++i)
        to[i] = x[i] + offset;
    return {to, x.size()};
}

// The exports below other than LFEQall return StatusOk for every input.
void all_ok(std::size_t n, std::int32_t* status) { std::fill_n(status, n, StatusOk); }

void density_air(std::size_t n, Columns in, double* const* out, std::int32_t* status) {
    batch::DensityAir(in[Q_p], in[Q_T], in[Q_rh], result(out[0], n));
    all_ok(n, status);
}

void density_air2(std::size_t n, Columns in, double* const* out, std::int32_t* status) {
    double p[kBlockRows], T[kBlockRows], rh[kBlockRows];
    batch::DensityAir(times(in[Q_p], calls::HectopascalToPa, p),
                      plus(in[Q_T], calls::CelsiusToKelvin, T),
                      times(in[Q_rh], calls::PercentToFraction, rh), result(out[0], n));
    all_ok(n, status);
}

void density_air_h(std::size_t n, Columns in, double* const* out, std::int32_t* status) {
    batch::DensityAirH(in[Q_p], in[Q_T], in[Q_rhh], in[Q_ph], in[Q_Th], result(out[0], n));
    all_ok(n, status);
}

// ViscosityHumAirKW is the humidity measured at the flowing temperature:
// Th = T.
void viscosity_hum_air(std::size_t n, Columns in, double* const* out, std::int32_t* status) {
    batch::ViscosityHumAir(in[Q_p], in[Q_T], in[Q_T], in[Q_rh], result(out[0], n));
    all_ok(n, status);
}

void viscosity_hum_air2(std::size_t n, Columns in, double* const* out, std::int32_t* status) {
    double p[kBlockRows], T[kBlockRows], rh[kBlockRows];
    const std::span<const double> TK = plus(in[Q_T], calls::CelsiusToKelvin, T);
    batch::ViscosityHumAir(times(in[Q_p], calls::HectopascalToPa, p), TK, TK,
                           times(in[Q_rh], calls::PercentToFraction, rh), result(out[0], n));
    all_ok(n, status);
}

void viscosity_hum_air_h(std::size_t n, Columns in, double* const* out, std::int32_t* status) {
    batch::ViscosityHumAir(in[Q_p], in[Q_T], in[Q_Th], in[Q_rhh], result(out[0], n));
    all_ok(n, status);
}

void nozzle_qall(std::size_t n, Columns in, double* const* out, std::int32_t* status) {
    batch::NozzleQall(in[Q_p], in[Q_T], in[Q_rh], in[Q_pn], in[Q_Tn], in[Q_rhn], in[Q_K], in[Q_k],
                      result(out[0], n), result(out[1], n), result(out[2], n));
    all_ok(n, status);
}

// The calibration mode, an integer read as one, is given to the kernel as
// the export's int32 argument, converted as the row's call converts it.
void lfe_qall(std::size_t n, Columns in, double* const* out, std::int32_t* status) {
    std::int32_t mode[kBlockRows];
    const std::span<const double> m = in[Q_mode];
    for (std::size_t i = 0; i < m.size(); ++i)
        mode[i] = static_cast<std::int32_t>(m[i]);
    batch::LFEQall(in[Q_dp], in[Q_p], in[Q_T], in[Q_rh], in[Q_pn], in[Q_Tn], in[Q_rhn],
                   std::span<const std::int32_t>(mode, m.size()), in[Q_s], in[Q_d], in[Q_c0],
                   in[Q_c1], in[Q_c2], in[Q_c3], result(out[0], n), result(out[1], n),
                   result(out[2], n), std::span<KavlonStatus>(status, n));
}

// The density editions from a dew point (over water: below 0 C the job
// demands --supercooled) or a frost point (over ice), read at ph where the
// job takes it, else at p, with the CO2 fraction where given, else the
// default: the job's own DensityOf (cmd_density.cpp), a block at a time.
template <kavlon::air::Equation E, kavlon::air::Phase P>
void density_from_dew_point(std::size_t n, Columns in, double* const* out, std::int32_t* status) {
    const Q td = P == kavlon::air::Phase::Ice ? Q_Tf : Q_Td;
    const std::span<const double> pm = in[Q_ph].empty() ? in[Q_p] : in[Q_ph];
    const double co2 = kavlon::air::DefaultCO2;
    const std::span<const double> xco2 =
        in[Q_co2].empty() ? std::span<const double>(&co2, 1) : in[Q_co2];
    batch::DensityFromDewPoint(E, P, in[Q_p], in[Q_T], in[td], pm, xco2, result(out[0], n));
    all_ok(n, status);
}

struct Kernel {
    std::string_view export_name;
    ComputeBlock fn;
};
using kavlon::air::Equation;
using kavlon::air::Phase;
constexpr Kernel kKernels[] = {
    {"DensityAir", density_air},
    {"DensityAir2", density_air2},
    {"DensityAirH", density_air_h},
    {"ViscosityHumAirKW", viscosity_hum_air},
    {"ViscosityHumAirKW2", viscosity_hum_air2},
    {"ViscosityHumAirKWH", viscosity_hum_air_h},
    {"NozzleQallPTB", nozzle_qall},
    {"LFEQall", lfe_qall},
    {"CIPM-81 from the dew point Td", density_from_dew_point<Equation::Cipm81, Phase::Water>},
    {"CIPM-81/91 from the dew point Td", density_from_dew_point<Equation::Cipm81_91, Phase::Water>},
    {"CIPM-2007 from the dew point Td", density_from_dew_point<Equation::Cipm2007, Phase::Water>},
    {"CIPM-81 from the frost point Tf", density_from_dew_point<Equation::Cipm81, Phase::Ice>},
    {"CIPM-81/91 from the frost point Tf", density_from_dew_point<Equation::Cipm81_91, Phase::Ice>},
    {"CIPM-2007 from the frost point Tf", density_from_dew_point<Equation::Cipm2007, Phase::Ice>},
};

}  // namespace

ComputeBlock kernel_block(std::string_view export_name) {
    for (const Kernel& k : kKernels)
        if (k.export_name == export_name) return k.fn;
    return nullptr;
}

}  // namespace kcli

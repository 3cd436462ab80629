// kavlon/batch_detail.hpp - the kernel entry points behind kavlon/batch.hpp:
// plain pointers and sizes, no exceptions (what the library is compiled
// against).  Use kavlon/batch.hpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kavlon.h"

namespace kavlon::batch::detail {

// An input of a kernel: element i is data[i * step], step 1 (an array) or
// 0 (one value for every element).
struct Column {
    const double *data;
    std::size_t step;
};
struct ColumnInt {
    const std::int32_t *data;
    std::size_t step;
};

// The kernels (src/kernels/dispatch.cpp), on n elements.
void DensityAir(std::size_t n, Column p, Column T, Column rh,
                double *rho) noexcept;
void DensityAirH(std::size_t n, Column p, Column T, Column rh_h, Column p_h,
                 Column T_h, double *rho) noexcept;
void ViscosityHumAir(std::size_t n, Column p, Column T, Column Th, Column rh,
                     double *eta) noexcept;
void NozzleQall(std::size_t n, Column p, Column T, Column rh, Column p_n,
                Column T_n, Column rh_n, Column K, Column k, double *Qv,
                double *Qm, double *Qn) noexcept;
KavlonStatus LFEQall(std::size_t n, Column dp, Column p, Column T, Column rh,
                     Column p_n, Column T_n, Column rh_n, ColumnInt mode,
                     Column s, Column d, Column c0, Column c1, Column c2,
                     Column c3, double *Qv, double *Qm, double *Qn,
                     KavlonStatus *status) noexcept;
// The humidity conversions and the density editions of kavlon/moist_air.hpp
// (phase: 0 water, 1 ice; equation: 0 CIPM-81, 1 CIPM-81/91, 2 CIPM-2007).
void MoleFractionFromDewPoint(std::size_t n, int phase, Column Td, Column p_m,
                              double *xv) noexcept;
void DewPointFromMoleFraction(std::size_t n, int phase, Column xv, Column p_m,
                              double *Td) noexcept;
void DensityOfEdition(std::size_t n, int equation, Column p, Column T,
                      Column xv, Column xCO2, double *rho) noexcept;
void DensityFromDewPoint(std::size_t n, int equation, int phase, Column p,
                         Column T, Column Td, Column p_m, Column xCO2,
                         double *rho) noexcept;

}  // namespace kavlon::batch::detail

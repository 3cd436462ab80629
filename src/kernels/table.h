// table.h - KernelTable: the kernels of one dispatch target, as function
// pointers.  target.cpp defines one table for each target it is compiled
// for (kavlon::kernels::N_<TARGET>::Table); dispatch.cpp picks one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kavlon/batch_detail.hpp"

namespace kavlon::kernels {

using batch::detail::Column;
using batch::detail::ColumnInt;

struct KernelTable {
    std::int64_t target;  // Highway's bit of the target (HWY_AVX2, ...)
    std::size_t group;    // the elements of one step of the main loops (target.cpp)
    void (*Exp)(std::size_t n, const double* x, double* y);
    void (*DensityAir)(std::size_t n, Column p, Column T, Column rh, double* rho);
    void (*DensityAirH)(std::size_t n, Column p, Column T, Column rh_h, Column p_h, Column T_h,
                        double* rho);
    void (*ViscosityHumAir)(std::size_t n, Column p, Column T, Column Th, Column rh, double* eta);
    void (*NozzleQall)(std::size_t n, Column p, Column T, Column rh, Column p_n, Column T_n,
                       Column rh_n, Column K, Column k, double* Qv, double* Qm, double* Qn);
    KavlonStatus (*LFEQall)(std::size_t n, Column dp, Column p, Column T, Column rh, Column p_n,
                            Column T_n, Column rh_n, ColumnInt mode, Column s, Column d, Column c0,
                            Column c1, Column c2, Column c3, double* Qv, double* Qm, double* Qn,
                            KavlonStatus* status);
    // The humidity conversions and the density editions (phase: 0 water,
    // 1 ice; equation: 0 CIPM-81, 1 CIPM-81/91, 2 CIPM-2007).
    void (*MoleFractionFromDewPoint)(std::size_t n, int phase, Column Td, Column p_m, double* xv);
    void (*DewPointFromMoleFraction)(std::size_t n, int phase, Column xv, Column p_m, double* Td);
    void (*DensityOfEdition)(std::size_t n, int equation, Column p, Column T, Column xv,
                             Column xCO2, double* rho);
    void (*DensityFromDewPoint)(std::size_t n, int equation, int phase, Column p, Column T,
                                Column Td, Column p_m, Column xCO2, double* rho);
};

}  // namespace kavlon::kernels

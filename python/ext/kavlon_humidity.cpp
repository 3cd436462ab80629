// kavlon_humidity.cpp - the extension kavlon._humidity: numpy ufuncs over
// the C++ API kavlon/moist_air.hpp (humidity as hygrometers give it, the
// editions of the density equation, the formulas' ranges), each element the
// double that API gives, for kavlon.humidity.  The dew and frost points (to
// xv and back) and the densities run the vector kernels (kavlon/batch.hpp),
// whose elements are the API's doubles bit for bit; the others loop over
// the API.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fp/fpenv.h"
#include "kavlon/batch_detail.hpp"
#include "kavlon/moist_air.hpp"
#include "kernels/kernels.h"

namespace {

using kavlon::FpEnvGuard;
namespace air = kavlon::air;

// A loop of n elements over In double inputs and one output of type Out.
template <int In, typename Out, Out (*F)(const double*)>
void Loop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    const FpEnvGuard guard;
    const npy_intp n = dims[0];
    double x[In > 0 ? In : 1];
    for (npy_intp i = 0; i < n; ++i) {
        for (int k = 0; k < In; ++k)
            x[k] = *reinterpret_cast<const double*>(args[k] + i * steps[k]);
        *reinterpret_cast<Out*>(args[In] + i * steps[In]) = F(x);
    }
}

// A loop of n elements through a kernel K over In double inputs: each
// argument that is contiguous (a step of one double) or one value (step 0)
// is used in place; the others are gathered into blocks on the stack (and
// a strided output written from one), so nothing is allocated.
namespace bd = kavlon::batch::detail;
using Kernel = void (*)(std::size_t m, const bd::Column* in, double* out);
constexpr npy_intp kBlock = 256;
constexpr npy_intp kDouble = sizeof(double);

template <int In, Kernel K>
void VectorLoop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    const npy_intp n = dims[0];
    bool blocks = steps[In] != kDouble;
    for (int k = 0; k < In; ++k)
        blocks = blocks || (steps[k] != 0 && steps[k] != kDouble);
    alignas(64) double buf[In + 1][kBlock];
    const npy_intp block = blocks ? kBlock : std::max<npy_intp>(n, 1);
    for (npy_intp i = 0; i < n; i += block) {
        const npy_intp m = std::min(block, n - i);
        bd::Column c[In];
        for (int k = 0; k < In; ++k) {
            const char* p = args[k] + i * steps[k];
            if (steps[k] == 0) {
                c[k] = {reinterpret_cast<const double*>(args[k]), 0};
            } else if (steps[k] == kDouble) {
                c[k] = {reinterpret_cast<const double*>(p), 1};
            } else {
                for (npy_intp j = 0; j < m; ++j)
                    std::memcpy(&buf[k][j], p + j * steps[k], sizeof(double));
                c[k] = {buf[k], 1};
            }
        }
        double* out =
            steps[In] == kDouble ? reinterpret_cast<double*>(args[In] + i * kDouble) : buf[In];
        K(static_cast<std::size_t>(m), c, out);
        if (steps[In] != kDouble) {
            for (npy_intp j = 0; j < m; ++j)
                std::memcpy(args[In] + (i + j) * steps[In], &buf[In][j], sizeof(double));
        }
    }
}

template <int Phase>
void KFromDewPoint(std::size_t m, const bd::Column* c, double* out) {
    bd::MoleFractionFromDewPoint(m, Phase, c[0], c[1], out);
}
template <int Phase>
void KDewPoint(std::size_t m, const bd::Column* c, double* out) {
    bd::DewPointFromMoleFraction(m, Phase, c[0], c[1], out);
}
template <air::Equation E>
void KDensity(std::size_t m, const bd::Column* c, double* out) {
    bd::DensityOfEdition(m, static_cast<int>(E), c[0], c[1], c[2], c[3], out);
}

double FromRhIce(const double* x) {
    return air::MoleFraction(air::Humidity::RelativeHumidity(x[0], x[1], x[2], air::Phase::Ice));
}
double FromMixingRatio(const double* x) {
    return air::MoleFraction(air::Humidity::MixingRatio(x[0]));
}
double FromSpecificHumidity(const double* x) {
    return air::MoleFraction(air::Humidity::SpecificHumidity(x[0]));
}
double RhIce(const double* x) {
    return air::FromMoleFraction(air::Quantity::RelativeHumidity, x[0], x[1], x[2],
                                 air::Phase::Ice);
}
double MixingRatio(const double* x) {
    return air::FromMoleFraction(air::Quantity::MixingRatio, x[0], 0.0, 0.0);
}
double SpecificHumidity(const double* x) {
    return air::FromMoleFraction(air::Quantity::SpecificHumidity, x[0], 0.0, 0.0);
}
template <air::Equation E>
double FromRh(const double* x) {
    return air::MoleFraction(air::Humidity::RelativeHumidity(x[0], x[1], x[2]), E);
}
template <air::Equation E>
std::uint32_t DensityNotes(const double* x) {
    return air::DensityOf(E, x[0], x[1], x[2], x[3]).notes;
}
std::uint32_t DewPointNotes(const double* x) {
    return air::Notes(air::Humidity::DewPoint(x[0], x[1]));
}
std::uint32_t FrostPointNotes(const double* x) {
    return air::Notes(air::Humidity::FrostPoint(x[0], x[1]));
}

struct Entry {
    const char* name;
    int nin;
    bool notes;  // the output is a uint32 of note bits
    PyUFuncGenericFunction loop;
    const char* doc;
};

constexpr air::Equation C81 = air::Equation::Cipm81;
constexpr air::Equation C91 = air::Equation::Cipm81_91;
constexpr air::Equation C07 = air::Equation::Cipm2007;

const Entry kEntries[] = {
    {"xv_from_dew_point", 2, false, VectorLoop<2, KFromDewPoint<0>>,
     "xv from (Td K, p Pa), over water"},
    {"xv_from_frost_point", 2, false, VectorLoop<2, KFromDewPoint<1>>,
     "xv from (Tf K, p Pa), over ice"},
    {"xv_from_rh_ice", 3, false, Loop<3, double, FromRhIce>, "xv from (rh over ice, p Pa, T K)"},
    {"xv_from_mixing_ratio", 1, false, Loop<1, double, FromMixingRatio>, "xv from w (kg/kg)"},
    {"xv_from_specific_humidity", 1, false, Loop<1, double, FromSpecificHumidity>,
     "xv from q (kg/kg)"},
    {"dew_point", 2, false, VectorLoop<2, KDewPoint<0>>, "dew point (K) of (xv, p Pa), over water"},
    {"frost_point", 2, false, VectorLoop<2, KDewPoint<1>>, "frost point (K) of (xv, p Pa)"},
    {"rh_ice", 3, false, Loop<3, double, RhIce>, "rh over ice of (xv, p Pa, T K)"},
    {"mixing_ratio", 1, false, Loop<1, double, MixingRatio>, "w (kg/kg) of xv"},
    {"specific_humidity", 1, false, Loop<1, double, SpecificHumidity>, "q (kg/kg) of xv"},
    {"xv_from_rh_cipm81", 3, false, Loop<3, double, FromRh<C81>>, "xv from (rh, p, T), CIPM-81"},
    {"xv_from_rh_cipm81_91", 3, false, Loop<3, double, FromRh<C91>>,
     "xv from (rh, p, T), CIPM-81/91"},
    {"xv_from_rh_cipm2007", 3, false, Loop<3, double, FromRh<C07>>,
     "xv from (rh, p, T), CIPM-2007"},
    {"density_cipm81", 4, false, VectorLoop<4, KDensity<C81>>, "rho of (p, T, xv, xCO2), CIPM-81"},
    {"density_cipm81_91", 4, false, VectorLoop<4, KDensity<C91>>,
     "rho of (p, T, xv, xCO2), CIPM-81/91"},
    {"density_cipm2007", 4, false, VectorLoop<4, KDensity<C07>>,
     "rho of (p, T, xv, xCO2), CIPM-2007"},
    {"notes_cipm81", 4, true, Loop<4, std::uint32_t, DensityNotes<C81>>, "note bits, CIPM-81"},
    {"notes_cipm81_91", 4, true, Loop<4, std::uint32_t, DensityNotes<C91>>,
     "note bits, CIPM-81/91"},
    {"notes_cipm2007", 4, true, Loop<4, std::uint32_t, DensityNotes<C07>>, "note bits, CIPM-2007"},
    {"notes_dew_point", 2, true, Loop<2, std::uint32_t, DewPointNotes>, "note bits of (Td, p)"},
    {"notes_frost_point", 2, true, Loop<2, std::uint32_t, FrostPointNotes>, "note bits of (Tf, p)"},
};
constexpr int kCount = static_cast<int>(sizeof(kEntries) / sizeof(kEntries[0]));

PyUFuncGenericFunction gFuncs[kCount][1];
void* gData[kCount][1];
char gTypes[kCount][6];

PyObject* NoteRanges(PyObject*, PyObject*) {
    PyObject* list = PyList_New(0);
    for (unsigned i = 0; list && i < air::NoteCount; ++i) {
        PyObject* s = PyUnicode_FromString(air::NoteRange(static_cast<air::Note>(1u << i)));
        if (!s || PyList_Append(list, s) != 0) {
            Py_XDECREF(s);
            Py_DECREF(list);
            return nullptr;
        }
        Py_DECREF(s);
    }
    return list;
}

PyObject* FormulaUncertainty(PyObject*, PyObject* arg) {
    const long e = PyLong_AsLong(arg);
    if (e == -1 && PyErr_Occurred()) return nullptr;
    if (e < 0 || e > 2) {
        PyErr_SetString(PyExc_ValueError, "an edition is 0, 1 or 2");
        return nullptr;
    }
    return PyFloat_FromDouble(air::FormulaUncertainty(static_cast<air::Equation>(e)));
}

// The dispatch target the kernels of this module run, and its restriction
// for the tests (kavlon::kernels::SetTargetsForTest; this module keeps a
// choice of its own beside kavlon._ufuncs').
PyObject* KernelTarget(PyObject*, PyObject*) {
    return PyUnicode_FromString(kavlon::kernels::TargetName(kavlon::kernels::ActiveTarget()));
}
PyObject* SetTargetsForTest(PyObject*, PyObject* arg) {
    const long long t = PyLong_AsLongLong(arg);
    if (t == -1 && PyErr_Occurred()) return nullptr;
    kavlon::kernels::SetTargetsForTest(static_cast<std::int64_t>(t));
    Py_RETURN_NONE;
}

PyMethodDef gMethods[] = {
    {"_kernel_target", KernelTarget, METH_NOARGS, "the dispatch target of the kernels"},
    {"_set_targets_for_test", SetTargetsForTest, METH_O,
     "restricts the kernels to the target bits given (0: all)"},
    {"note_ranges", NoteRanges, METH_NOARGS, "the range of each note bit, as text"},
    {"formula_uncertainty", FormulaUncertainty, METH_O,
     "relative standard uncertainty of the formula of edition 0, 1 or 2"},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef gModule = {PyModuleDef_HEAD_INIT,
                       "kavlon._humidity",
                       "numpy ufuncs over kavlon/moist_air.hpp (see kavlon.humidity)",
                       -1,
                       gMethods,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__humidity(void) {
    import_array();
    import_umath();
    PyObject* module = PyModule_Create(&gModule);
    if (!module) return nullptr;
    for (int i = 0; i < kCount; ++i) {
        const Entry& e = kEntries[i];
        gFuncs[i][0] = e.loop;
        gData[i][0] = nullptr;
        for (int k = 0; k < e.nin; ++k)
            gTypes[i][k] = NPY_DOUBLE;
        gTypes[i][e.nin] = e.notes ? NPY_UINT32 : NPY_DOUBLE;
        PyObject* u = PyUFunc_FromFuncAndData(gFuncs[i], gData[i], gTypes[i], 1, e.nin, 1,
                                              PyUFunc_None, e.name, e.doc, 0);
        if (!u || PyModule_AddObject(module, e.name, u) != 0) {
            Py_XDECREF(u);
            Py_DECREF(module);
            return nullptr;
        }
    }
    return module;
}

// kavlon_unc.cpp - the extension module kavlon._unc: the library's
// quantities with their partial derivatives, as numpy generalised ufuncs,
// and the C++ uncertainty engine (kavlon_unc) for kavlon.uncertainty.
//
// Each derivative ufunc evaluates the library's formula templates over the
// derivative type kavlon::unc::Jet<N> (unc/jet.h), through the models of
// unc/quantities.h that the C++ budgets use: its value is the double the
// export returns, bit for bit (the value part of a jet runs the double
// operations in their order), and its partials are the exact derivatives
// of that formula with respect to every input.  Signatures, for N inputs:
//   one result      (), ... () -> (), (N)        value, gradient
//   three flows     (), ... () -> (3), (3, N)    Qv Qm Qn, Jacobian
//   lfe_qall        14 inputs (the mode among them) -> (3), (3, 13), ()
//                   the Jacobian over the 13 real inputs, then the status
// Loops run under the exports' floating-point guard (fp/fpenv.h), as the
// loops of kavlon._ufuncs do; a NaN is written as the library's one NaN.
//
// Beside them: edition_budget and edition_monte_carlo (the density of an
// edition of the CIPM equation from a humidity reading, the formula's u_r
// an input), coverage_factor (the engine's Student's t), engine_budget
// (the engine's own budget of a quantity, which the tests hold the Python
// propagation to) and monte_carlo (JCGM 101 through the engine, the double
// routines over the draws, with the validation of the framework).
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL kavlon_unc_ARRAY_API
#define PY_UFUNC_UNIQUE_SYMBOL kavlon_unc_UFUNC_API
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fp/fpenv.h"
#include "kavlon/uncertainty.hpp"

namespace {

namespace unc = kavlon::unc;
using kavlon::FpEnvFence1;
using kavlon::FpEnvGuard;
using unc::Jet;

constexpr double kNaN = kavlon::QuietNaN;

inline double Canonical(double x) { return x == x ? x : kNaN; }

// The calibration mode from a double: 0 and 1 select it, every other value
// is an invalid mode (-1).
inline std::int32_t LFEMode(double m) { return m == 0.0 ? 0 : (m == 1.0 ? 1 : -1); }

// ---- the models -------------------------------------------------------------
// Each: N inputs, M results; eval(x, value[M], jac[M*N]) returns the status.

struct QDensityAir {
    static constexpr int N = 3, M = 1;
    static KavlonStatus eval(const double* x, double* v, double* J) {
        using J3 = Jet<3>;
        const J3 y = unc::DensityOf<J3>(
            {J3::Variable(x[0], 0), J3::Variable(x[1], 1), J3::Variable(x[2], 2)});
        v[0] = y.v;
        for (int i = 0; i < N; ++i)
            J[i] = y.d[i];
        return StatusOk;
    }
};

struct QDensityAirH {
    static constexpr int N = 5, M = 1;
    static KavlonStatus eval(const double* x, double* v, double* J) {
        using J5 = Jet<5>;
        std::array<J5, 5> a;
        for (int i = 0; i < N; ++i)
            a[i] = J5::Variable(x[i], i);
        const J5 y = unc::DensityHOf(a);
        v[0] = y.v;
        for (int i = 0; i < N; ++i)
            J[i] = y.d[i];
        return StatusOk;
    }
};

struct QViscosityDryAir {
    static constexpr int N = 1, M = 1;
    static KavlonStatus eval(const double* x, double* v, double* J) {
        const Jet<1> y = kavlon::ViscosityDryAir(Jet<1>::Variable(x[0], 0));
        v[0] = y.v;
        J[0] = y.d[0];
        return StatusOk;
    }
};

// ViscosityHumAirKW: the humidity measured at the gas temperature, so T
// enters both places of the model (its partial is the sum of both).
struct QViscosityHumAir {
    static constexpr int N = 3, M = 1;
    static KavlonStatus eval(const double* x, double* v, double* J) {
        using J3 = Jet<3>;
        const J3 T = J3::Variable(x[1], 1);
        const J3 y = unc::ViscosityOf<J3>({J3::Variable(x[0], 0), T, T, J3::Variable(x[2], 2)});
        v[0] = y.v;
        for (int i = 0; i < N; ++i)
            J[i] = y.d[i];
        return StatusOk;
    }
};

struct QViscosityHumAirH {
    static constexpr int N = 4, M = 1;
    static KavlonStatus eval(const double* x, double* v, double* J) {
        using J4 = Jet<4>;
        std::array<J4, 4> a;
        for (int i = 0; i < N; ++i)
            a[i] = J4::Variable(x[i], i);
        const J4 y = unc::ViscosityOf(a);
        v[0] = y.v;
        for (int i = 0; i < N; ++i)
            J[i] = y.d[i];
        return StatusOk;
    }
};

// The nozzle through NozzleFlowsJet, the jets of NozzleBudget.  Qv and Qm of
// the single exports (p, T, rh, K, k) do not depend on the normal state:
// the flowing state stands in for it, and the partials are those of the
// inputs 0, 1, 2, 6, 7.
template <int Which>
struct QNozzle5 {
    static constexpr int N = 5, M = 1;
    static KavlonStatus eval(const double* x, double* v, double* J) {
        const std::array<Jet<8>, 3> y =
            unc::NozzleFlowsJet({x[0], x[1], x[2], x[0], x[1], x[2], x[3], x[4]});
        constexpr int from[5] = {0, 1, 2, 6, 7};
        v[0] = y[Which].v;
        for (int i = 0; i < N; ++i)
            J[i] = y[Which].d[from[i]];
        return StatusOk;
    }
};

struct QNozzleQn {
    static constexpr int N = 8, M = 1;
    static KavlonStatus eval(const double* x, double* v, double* J) {
        const std::array<Jet<8>, 3> y =
            unc::NozzleFlowsJet({x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]});
        v[0] = y[2].v;
        for (int i = 0; i < N; ++i)
            J[i] = y[2].d[i];
        return StatusOk;
    }
};

struct QNozzleQall {
    static constexpr int N = 8, M = 3;
    static KavlonStatus eval(const double* x, double* v, double* J) {
        const std::array<Jet<8>, 3> y =
            unc::NozzleFlowsJet({x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]});
        for (int a = 0; a < M; ++a) {
            v[a] = y[a].v;
            for (int i = 0; i < N; ++i)
                J[a * N + i] = y[a].d[i];
        }
        return StatusOk;
    }
};

// lfe_qall: x holds the 13 real inputs (dp, p, T, rh, p_n, T_n, rh_n, s, d,
// c0..c3); the mode and divisor are tested first, as the export tests them.
KavlonStatus EvalLFE(const double* x, std::int32_t mode, double* v, double* J) {
    const KavlonStatus st = unc::LFEStatus(mode, x[8]);
    if (st != StatusOk) return st;
    using J13 = Jet<13>;
    std::array<J13, 13> a;
    for (int i = 0; i < 13; ++i)
        a[i] = J13::Variable(x[i], i);
    const std::array<J13, 3> y = unc::LFEFlowsOf(a, mode);
    for (int k = 0; k < 3; ++k) {
        v[k] = y[k].v;
        for (int i = 0; i < 13; ++i)
            J[k * 13 + i] = y[k].d[i];
    }
    return StatusOk;
}

// ---- the loops --------------------------------------------------------------

inline double Load(const char* p) {
    double x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
inline void Store(char* p, double x) { std::memcpy(p, &x, sizeof x); }

// The loop of model Q: N inputs, the value (core (M) for M > 1) and the
// Jacobian (core (N) or (M, N)).  steps holds the outer steps of the N + 2
// operands, then the core steps: the value's (M > 1), the Jacobian's rows
// (M > 1) and columns.
template <class Q>
void JetLoop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    constexpr int N = Q::N, M = Q::M, nargs = N + 2;
    const npy_intp n = dims[0];
    const npy_intp* core = steps + nargs;
    const npy_intp vstep = M > 1 ? core[0] : 0;
    const npy_intp rstep = M > 1 ? core[1] : 0;
    const npy_intp cstep = M > 1 ? core[2] : core[0];
    const FpEnvGuard guard;
    for (npy_intp e = 0; e < n; ++e) {
        double x[N], v[M], J[M * N];
        for (int j = 0; j < N; ++j) {
            x[j] = Load(args[j] + e * steps[j]);
            FpEnvFence1(x[j]);  // no operation on it before the guard
        }
        Q::eval(x, v, J);
        char* vo = args[N] + e * steps[N];
        char* Jo = args[N + 1] + e * steps[N + 1];
        for (int a = 0; a < M; ++a) {
            Store(vo + a * vstep, Canonical(v[a]));
            for (int i = 0; i < N; ++i)
                Store(Jo + a * rstep + i * cstep, Canonical(J[a * N + i]));
        }
    }
}

// lfe_qall: 14 double inputs (the mode at index 7), Qv Qm Qn (3), the
// Jacobian (3, 13) and the int32 status; NaN where the status is not 0.
void LFELoop(char** args, const npy_intp* dims, const npy_intp* steps, void*) {
    constexpr int nargs = 14 + 3;
    const npy_intp n = dims[0];
    const npy_intp* core = steps + nargs;
    const npy_intp vstep = core[0], rstep = core[1], cstep = core[2];
    const FpEnvGuard guard;
    for (npy_intp e = 0; e < n; ++e) {
        double x[13], v[3], J[39];
        for (int j = 0, i = 0; j < 14; ++j) {
            if (j == 7) continue;
            x[i] = Load(args[j] + e * steps[j]);
            FpEnvFence1(x[i]);
            ++i;
        }
        const KavlonStatus st = EvalLFE(x, LFEMode(Load(args[7] + e * steps[7])), v, J);
        char* vo = args[14] + e * steps[14];
        char* Jo = args[15] + e * steps[15];
        for (int a = 0; a < 3; ++a) {
            Store(vo + a * vstep, st == StatusOk ? Canonical(v[a]) : kNaN);
            for (int i = 0; i < 13; ++i)
                Store(Jo + a * rstep + i * cstep, st == StatusOk ? Canonical(J[a * 13 + i]) : kNaN);
        }
        const std::int32_t st32 = st;
        std::memcpy(args[16] + e * steps[16], &st32, sizeof st32);
    }
}

struct UfuncDef {
    const char* name;  // the function of kavlon it differentiates
    int nin;
    int nout;
    const char* signature;
    PyUFuncGenericFunction loop;
    const char* doc;
};

const UfuncDef kUfuncs[] = {
    {"density_air", 3, 2, "(),(),()->(),(3)", JetLoop<QDensityAir>,
     "density_air(p, T, rh) -> rho, d rho/d(p, T, rh)"},
    {"density_air_h", 5, 2, "(),(),(),(),()->(),(5)", JetLoop<QDensityAirH>,
     "density_air_h(p, T, rh_h, p_h, T_h) -> rho, d rho/d(p, T, rh_h, p_h, T_h)"},
    {"viscosity_dry_air_kw", 1, 2, "()->(),(1)", JetLoop<QViscosityDryAir>,
     "viscosity_dry_air_kw(T) -> eta, d eta/dT"},
    {"viscosity_hum_air_kw", 3, 2, "(),(),()->(),(3)", JetLoop<QViscosityHumAir>,
     "viscosity_hum_air_kw(p, T, rh) -> eta, d eta/d(p, T, rh)"},
    {"viscosity_hum_air_kwh", 4, 2, "(),(),(),()->(),(4)", JetLoop<QViscosityHumAirH>,
     "viscosity_hum_air_kwh(p, T, Th, rh) -> eta, d eta/d(p, T, Th, rh)"},
    {"nozzle_qv_ptb", 5, 2, "(),(),(),(),()->(),(5)", JetLoop<QNozzle5<0>>,
     "nozzle_qv_ptb(p, T, rh, K, k) -> Qv, d Qv/d(p, T, rh, K, k)"},
    {"nozzle_qm_ptb", 5, 2, "(),(),(),(),()->(),(5)", JetLoop<QNozzle5<1>>,
     "nozzle_qm_ptb(p, T, rh, K, k) -> Qm, d Qm/d(p, T, rh, K, k)"},
    {"nozzle_qn_ptb", 8, 2, "(),(),(),(),(),(),(),()->(),(8)", JetLoop<QNozzleQn>,
     "nozzle_qn_ptb(p, T, rh, p_n, T_n, rh_n, K, k) -> Qn, its gradient (8)"},
    {"nozzle_qall_ptb", 8, 2, "(),(),(),(),(),(),(),()->(3),(3,8)", JetLoop<QNozzleQall>,
     "nozzle_qall_ptb(p, T, rh, p_n, T_n, rh_n, K, k) -> (Qv, Qm, Qn), Jacobian (3, 8)"},
    {"lfe_qall", 14, 3, "(),(),(),(),(),(),(),(),(),(),(),(),(),()->(3),(3,13),()", LFELoop,
     "lfe_qall(dp, p, T, rh, p_n, T_n, rh_n, mode, s, d, c0, c1, c2, c3) -> (Qv, Qm, Qn), "
     "Jacobian (3, 13) over the inputs but the mode, status (int32; NaN where not 0)"},
};
constexpr int kUfuncCount = sizeof kUfuncs / sizeof kUfuncs[0];

PyUFuncGenericFunction gFuncs[kUfuncCount][1];
void* gData[kUfuncCount][1];
char gTypes[kUfuncCount][17];

// ---- the engine -------------------------------------------------------------

// Inputs from parallel sequences: values, standard uncertainties,
// distributions (0 normal, 1 rectangular, 2 triangular, 3 U-shaped, 4
// Student's t), dofs; no names (the tables are made in Python).
bool ReadDoubles(PyObject* seq, std::vector<double>* out) {
    PyObject* fast = PySequence_Fast(seq, "kavlon._unc: a sequence of numbers");
    if (!fast) return false;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
    out->resize(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        (*out)[static_cast<std::size_t>(i)] = PyFloat_AsDouble(PySequence_Fast_GET_ITEM(fast, i));
        if (PyErr_Occurred()) {
            Py_DECREF(fast);
            return false;
        }
    }
    Py_DECREF(fast);
    return true;
}

template <std::size_t N>
bool ReadInputs(PyObject* values, PyObject* u, PyObject* dist, PyObject* dof,
                std::array<unc::Input, N>* inputs) {
    std::vector<double> x, s, d, nu;
    if (!ReadDoubles(values, &x) || !ReadDoubles(u, &s) || !ReadDoubles(dist, &d) ||
        !ReadDoubles(dof, &nu))
        return false;
    if (x.size() != N || s.size() != N || d.size() != N || nu.size() != N) {
        PyErr_Format(PyExc_ValueError, "kavlon._unc: %zu inputs expected", N);
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        unc::Input& in = (*inputs)[i];
        in.value = x[i];
        in.u = s[i];
        in.distribution = static_cast<unc::Distribution>(static_cast<int>(d[i]));
        in.dof = nu[i];
    }
    return true;
}

// Correlations: a sequence of (i, j, r).
bool ReadCorrelations(PyObject* seq, std::vector<unc::Correlation>* out) {
    PyObject* fast = PySequence_Fast(seq, "kavlon._unc: a sequence of (i, j, r)");
    if (!fast) return false;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
    for (Py_ssize_t c = 0; c < n; ++c) {
        unc::Correlation r;
        Py_ssize_t i, j;
        if (!PyArg_ParseTuple(PySequence_Fast_GET_ITEM(fast, c), "nnd", &i, &j, &r.r)) {
            Py_DECREF(fast);
            return false;
        }
        r.i = static_cast<std::size_t>(i);
        r.j = static_cast<std::size_t>(j);
        out->push_back(r);
    }
    Py_DECREF(fast);
    return true;
}

unc::Coverage MakeCoverage(double p, double k) {
    return std::isnan(k) ? unc::Coverage::Probability(p) : unc::Coverage::Factor(k);
}

// kavlon.uncertainty.UncertaintyError (of kavlon._errors: a KavlonError and
// a ValueError): every input the engine refuses, with the engine's own text
// of its status (unc::StatusText).
PyObject* gUncertaintyError = nullptr;

PyObject* Refuse(unc::Status s, const char* what = nullptr) {
    if (what)
        PyErr_Format(gUncertaintyError, "kavlon.uncertainty: %s: %s", what, unc::StatusText(s));
    else
        PyErr_Format(gUncertaintyError, "kavlon.uncertainty: %s", unc::StatusText(s));
    return nullptr;
}

// coverage_factor(p, k, nu): the engine's coverage factor for nu degrees of
// freedom at coverage probability p, or k itself when k is not NaN.
PyObject* CoverageFactor(PyObject*, PyObject* args) {
    double p, k, nu;
    if (!PyArg_ParseTuple(args, "ddd", &p, &k, &nu)) return nullptr;
    double f;
    {
        const FpEnvGuard guard;
        f = MakeCoverage(p, k).factor(nu);
    }
    return PyFloat_FromDouble(f);
}

PyObject* ResultDict(const unc::Result& r) {
    return Py_BuildValue("{s:d,s:d,s:d,s:d,s:d}", "value", r.value, "u", r.u, "dof", r.dof, "k",
                         r.k, "U", r.U);
}

// engine_budget(name, mode, values, u, dist, dof, correlations, p, k): the
// engine's own budget (unc/quantities.h) of density_air, density_air_h,
// viscosity_hum_air_kwh, nozzle_qall_ptb or lfe_qall: a list of
// {value, u, dof, k, U, sensitivities} per result, and for the flows the
// covariance (row-major).
PyObject* EngineBudget(PyObject*, PyObject* args) {
    const char* name;
    int mode;
    PyObject *values, *u, *dist, *dof, *corr;
    double p, k;
    if (!PyArg_ParseTuple(args, "siOOOOOdd", &name, &mode, &values, &u, &dist, &dof, &corr, &p, &k))
        return nullptr;
    std::vector<unc::Correlation> c;
    if (!ReadCorrelations(corr, &c)) return nullptr;
    const unc::Coverage coverage = MakeCoverage(p, k);
    std::vector<unc::Budget> budgets;
    std::vector<double> covariance;
    unc::Status status = unc::Status::Ok;
    const std::string n = name;
    const auto one = [&](const unc::Budget& b) {
        status = b.status;
        budgets.push_back(b);
    };
    const auto many = [&](const unc::Outputs& o) {
        status = o.status;
        budgets = o.budgets;
        covariance = o.covariance;
    };
    if (n == "density_air") {
        std::array<unc::Input, 3> in;
        if (!ReadInputs(values, u, dist, dof, &in)) return nullptr;
        const FpEnvGuard guard;
        one(unc::DensityAirBudget(in, c, coverage));
    } else if (n == "density_air_h") {
        std::array<unc::Input, 5> in;
        if (!ReadInputs(values, u, dist, dof, &in)) return nullptr;
        const FpEnvGuard guard;
        one(unc::DensityAirHBudget(in, c, coverage));
    } else if (n == "viscosity_hum_air_kwh") {
        std::array<unc::Input, 4> in;
        if (!ReadInputs(values, u, dist, dof, &in)) return nullptr;
        const FpEnvGuard guard;
        one(unc::ViscosityHumAirBudget(in, c, coverage));
    } else if (n == "nozzle_qall_ptb") {
        std::array<unc::Input, 8> in;
        if (!ReadInputs(values, u, dist, dof, &in)) return nullptr;
        const FpEnvGuard guard;
        many(unc::NozzleBudget(in, c, coverage));
    } else if (n == "lfe_qall") {
        std::array<unc::Input, 13> in;
        if (!ReadInputs(values, u, dist, dof, &in)) return nullptr;
        KavlonStatus st;
        const FpEnvGuard guard;
        many(unc::LFEBudget(mode, in, &st, c, coverage));
        if (st != StatusOk) return PyLong_FromLong(st);
    } else {
        PyErr_Format(PyExc_ValueError, "kavlon._unc.engine_budget: no budget of %s", name);
        return nullptr;
    }
    if (status != unc::Status::Ok) return Refuse(status);
    PyObject* list = PyList_New(0);
    for (const unc::Budget& b : budgets) {
        PyObject* d = ResultDict(b);
        PyObject* s = PyList_New(0);
        for (const unc::BudgetRow& row : b.rows) {
            PyObject* f = PyFloat_FromDouble(row.sensitivity);
            PyList_Append(s, f);
            Py_DECREF(f);
        }
        PyDict_SetItemString(d, "sensitivities", s);
        Py_DECREF(s);
        PyList_Append(list, d);
        Py_DECREF(d);
    }
    PyObject* cov = PyList_New(0);
    for (double x : covariance) {
        PyObject* f = PyFloat_FromDouble(x);
        PyList_Append(cov, f);
        Py_DECREF(f);
    }
    PyObject* r = Py_BuildValue("{s:N,s:N}", "budgets", list, "covariance", cov);
    return r;
}

// monte_carlo(name, mode, which, values, u, dist, dof, correlations, seed,
// draws, p, digits, max_draws, symmetric, framework_value, framework_U):
// JCGM 101 through the engine, the double model over the draws (which: the
// flow of the three), with the validation of the framework's y +- U at
// n_dig = digits.  The library's quantities run the engine's own Monte
// Carlo of each (unc/quantities.h: the draws in blocks through the vector
// kernels, the same values as the model over doubles); the others
// MonteCarlo over their model.
// Reads the N inputs, then runs `run(inputs)` without the GIL (an adaptive
// run may take seconds).
template <int N, typename Run>
bool RunMC(const Run& run, PyObject* values, PyObject* u, PyObject* dist, PyObject* dof,
           unc::MonteCarloResult* mc) {
    std::array<unc::Input, N> in;
    if (!ReadInputs(values, u, dist, dof, &in)) return false;
    PyThreadState* thread = PyEval_SaveThread();
    {
        const FpEnvGuard guard;
        *mc = run(in);
    }
    PyEval_RestoreThread(thread);
    return true;
}

// The dictionary of a Monte Carlo run, with JCGM 101 clause 8's validation
// of the framework's y +- U (yf, Uf) against the run's interval.
PyObject* MonteCarloDict(const unc::MonteCarloResult& mc, double yf, double Uf, int digits,
                         bool symmetric) {
    unc::Result framework;
    framework.value = yf;
    framework.U = Uf;
    unc::Validation v;
    {
        const FpEnvGuard guard;
        v = unc::Validate(framework, mc, digits,
                          symmetric ? unc::IntervalKind::Symmetric : unc::IntervalKind::Shortest);
    }
    return Py_BuildValue("{s:d,s:d,s:(dd),s:(dd),s:d,s:K,s:i,s:d,s:O,s:O,s:d,s:d,s:d,s:O}", "value",
                         mc.value, "u", mc.u, "symmetric", mc.symmetric.low, mc.symmetric.high,
                         "shortest", mc.shortest.low, mc.shortest.high, "p", mc.p, "draws",
                         static_cast<unsigned long long>(mc.draws), "runs", mc.runs, "tolerance",
                         mc.tolerance, "adaptive", mc.adaptive ? Py_True : Py_False, "converged",
                         mc.converged ? Py_True : Py_False, "d_low", v.dLow, "d_high", v.dHigh,
                         "delta", v.delta, "validated", v.validated ? Py_True : Py_False);
}

PyObject* MonteCarlo(PyObject*, PyObject* args) {
    const char* name;
    int mode, which, digits, symmetric;
    PyObject *values, *u, *dist, *dof, *corr;
    unsigned long long seed;
    long long draws, maxDraws;
    double p, yf, Uf;
    if (!PyArg_ParseTuple(args, "siiOOOOOKLdiLpdd", &name, &mode, &which, &values, &u, &dist, &dof,
                          &corr, &seed, &draws, &p, &digits, &maxDraws, &symmetric, &yf, &Uf))
        return nullptr;
    std::vector<unc::Correlation> c;
    if (!ReadCorrelations(corr, &c)) return nullptr;
    // Signed, so that draws=-5 is refused rather than taken as 2^64 - 5;
    // beyond MaximumDraws the engine refuses it before allocating.
    if (draws < 0 || maxDraws < 0) return Refuse(unc::Status::TooFewDraws, "draws below 0");
    unc::MonteCarloOptions o;
    o.seed = seed;
    // Beyond the engine's largest M: its first refused value, before any
    // std::size_t (32 bits on some hosts) could wrap it.
    const auto limited = [](long long n) {
        return n > static_cast<long long>(unc::MaximumDraws) ? unc::MaximumDraws + 1
                                                             : static_cast<std::size_t>(n);
    };
    o.draws = limited(draws);
    o.p = p;
    o.digits = digits;
    o.maxDraws = limited(maxDraws);
    o.interval = symmetric ? unc::IntervalKind::Symmetric : unc::IntervalKind::Shortest;
    if (const unc::Status st = unc::CheckMonteCarloOptions(o); st != unc::Status::Ok)
        return Refuse(st);
    const std::string n = name;
    unc::MonteCarloResult mc;
    bool ok;
    // MonteCarlo over a model of N inputs.
    const auto model = [&c, &o](const auto& f) {
        return [&c, &o, f]<std::size_t N>(const std::array<unc::Input, N>& in) {
            return unc::MonteCarlo<static_cast<int>(N)>(f, in, c, o);
        };
    };
    if (n == "density_air") {
        ok = RunMC<3>([&](const auto& in) { return unc::DensityAirMonteCarlo(in, c, o); }, values,
                      u, dist, dof, &mc);
    } else if (n == "density_air_h") {
        ok = RunMC<5>([&](const auto& in) { return unc::DensityAirHMonteCarlo(in, c, o); }, values,
                      u, dist, dof, &mc);
    } else if (n == "viscosity_dry_air_kw") {
        ok = RunMC<1>(
            model([](const std::array<double, 1>& x) { return kavlon::ViscosityDryAir(x[0]); }),
            values, u, dist, dof, &mc);
    } else if (n == "viscosity_hum_air_kw") {
        ok = RunMC<3>(model([](const std::array<double, 3>& x) {
                          return unc::ViscosityOf<double>({x[0], x[1], x[1], x[2]});
                      }),
                      values, u, dist, dof, &mc);
    } else if (n == "viscosity_hum_air_kwh") {
        ok = RunMC<4>([&](const auto& in) { return unc::ViscosityHumAirMonteCarlo(in, c, o); },
                      values, u, dist, dof, &mc);
    } else if (n == "nozzle_qv_ptb" || n == "nozzle_qm_ptb") {
        const std::size_t f = n == "nozzle_qv_ptb" ? 0 : 1;
        ok = RunMC<5>(model([f](const std::array<double, 5>& x) {
                          return unc::NozzleFlowsOf<double>(
                              {x[0], x[1], x[2], x[0], x[1], x[2], x[3], x[4]})[f];
                      }),
                      values, u, dist, dof, &mc);
    } else if (n == "nozzle_qn_ptb" || n == "nozzle_qall_ptb") {
        const int f = n == "nozzle_qn_ptb" ? 2 : which;
        ok = RunMC<8>([&](const auto& in) { return unc::NozzleMonteCarlo(in, f, c, o); }, values, u,
                      dist, dof, &mc);
    } else if (n == "lfe_qall") {
        // The mode and the divisor's estimate are tested by the caller, as
        // LFEMonteCarlo tests them again.
        const std::int32_t m = mode;
        ok = RunMC<13>(
            [&](const auto& in) {
                KavlonStatus st = StatusOk;
                return unc::LFEMonteCarlo(m, in, which, &st, c, o);
            },
            values, u, dist, dof, &mc);
    } else {
        PyErr_Format(PyExc_ValueError, "kavlon._unc.monte_carlo: no model %s", name);
        return nullptr;
    }
    if (!ok) return nullptr;
    if (mc.status != unc::Status::Ok) return Refuse(mc.status, "Monte Carlo");
    return MonteCarloDict(mc, yf, Uf, digits, symmetric != 0);
}

// check(values, u, dist, dof, correlations, p, k): the engine's gate
// (unc::CheckInputs) on one state's inputs; None, or UncertaintyError with
// the status's text and the index refused.
PyObject* Check(PyObject*, PyObject* args) {
    PyObject *values, *u, *dist, *dof, *corr;
    double p, k;
    if (!PyArg_ParseTuple(args, "OOOOOdd", &values, &u, &dist, &dof, &corr, &p, &k)) return nullptr;
    std::vector<double> x, s, d, nu;
    if (!ReadDoubles(values, &x) || !ReadDoubles(u, &s) || !ReadDoubles(dist, &d) ||
        !ReadDoubles(dof, &nu))
        return nullptr;
    if (s.size() != x.size() || d.size() != x.size() || nu.size() != x.size()) {
        PyErr_SetString(PyExc_ValueError, "kavlon._unc.check: sequences of one length");
        return nullptr;
    }
    std::vector<unc::Correlation> c;
    if (!ReadCorrelations(corr, &c)) return nullptr;
    std::vector<unc::Input> in(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        in[i].value = x[i];
        in[i].u = s[i];
        // A distribution code outside 0..4 is refused by the check itself.
        in[i].distribution = static_cast<unc::Distribution>(
            d[i] >= 0.0 && d[i] < 16.0 ? static_cast<int>(d[i]) : 15);
        in[i].dof = nu[i];
    }
    std::size_t where = 0;
    unc::Status st;
    {
        const FpEnvGuard guard;
        st = unc::CheckInputs(in, c, MakeCoverage(p, k), &where);
    }
    if (st == unc::Status::Ok) Py_RETURN_NONE;
    PyObject* e = Py_BuildValue("(sn)", unc::StatusText(st), static_cast<Py_ssize_t>(where));
    PyErr_SetObject(gUncertaintyError, e);
    Py_XDECREF(e);
    return nullptr;
}

// The models of one state for budget_one: N inputs, M results.
struct OneModel {
    const char* name;
    int n, m;
    KavlonStatus (*eval)(const double*, double*, double*);
};
const OneModel kOneModels[] = {
    {"density_air", 3, 1, QDensityAir::eval},
    {"density_air_h", 5, 1, QDensityAirH::eval},
    {"viscosity_dry_air_kw", 1, 1, QViscosityDryAir::eval},
    {"viscosity_hum_air_kw", 3, 1, QViscosityHumAir::eval},
    {"viscosity_hum_air_kwh", 4, 1, QViscosityHumAirH::eval},
    {"nozzle_qv_ptb", 5, 1, QNozzle5<0>::eval},
    {"nozzle_qm_ptb", 5, 1, QNozzle5<1>::eval},
    {"nozzle_qn_ptb", 8, 1, QNozzleQn::eval},
    {"nozzle_qall_ptb", 8, 3, QNozzleQall::eval},
};

PyObject* Doubles(const double* x, std::size_t n) {
    PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(n));
    if (!t) return nullptr;
    for (std::size_t i = 0; i < n; ++i)
        PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(i), PyFloat_FromDouble(x[i]));
    return t;
}

PyObject* BudgetTuple(const unc::Budget& b) {
    std::vector<double> c, ci, share;
    for (const unc::BudgetRow& r : b.rows) {
        c.push_back(r.sensitivity);
        ci.push_back(r.contribution);
        share.push_back(r.share);
    }
    return Py_BuildValue("(ddddddNNN)", b.value, b.u, b.dof, b.k, b.U, b.correlationShare,
                         Doubles(c.data(), c.size()), Doubles(ci.data(), ci.size()),
                         Doubles(share.data(), share.size()));
}

// budget_one(name, values, u, dist, dof, correlations, p, k): the budget of
// one state through the engine in one call (the jets of the model, the
// gate, MakeBudget or PropagateOutputs): a tuple of (value, u, dof, k, U,
// correlation_share, sensitivities, contributions, shares) per result, and
// the covariance of the flows (row-major) or None.  A refused input raises
// UncertaintyError(text, index) as check does.
PyObject* BudgetOne(PyObject*, PyObject* args) {
    const char* name;
    PyObject *values, *u, *dist, *dof, *corr;
    double p, k;
    if (!PyArg_ParseTuple(args, "sOOOOOdd", &name, &values, &u, &dist, &dof, &corr, &p, &k))
        return nullptr;
    const OneModel* model = nullptr;
    for (const OneModel& m : kOneModels)
        if (std::strcmp(m.name, name) == 0) model = &m;
    if (!model) {
        PyErr_Format(PyExc_ValueError, "kavlon._unc.budget_one: no model %s", name);
        return nullptr;
    }
    std::vector<double> x, s, d, nu;
    if (!ReadDoubles(values, &x) || !ReadDoubles(u, &s) || !ReadDoubles(dist, &d) ||
        !ReadDoubles(dof, &nu))
        return nullptr;
    const std::size_t n = static_cast<std::size_t>(model->n);
    if (x.size() != n || s.size() != n || d.size() != n || nu.size() != n) {
        PyErr_Format(PyExc_ValueError, "kavlon._unc.budget_one: %zu inputs expected", n);
        return nullptr;
    }
    std::vector<unc::Correlation> c;
    if (!ReadCorrelations(corr, &c)) return nullptr;
    std::vector<unc::Input> in(n);
    for (std::size_t i = 0; i < n; ++i) {
        in[i].value = x[i];
        in[i].u = s[i];
        in[i].distribution = static_cast<unc::Distribution>(
            d[i] >= 0.0 && d[i] < 16.0 ? static_cast<int>(d[i]) : 15);
        in[i].dof = nu[i];
    }
    const unc::Coverage coverage = MakeCoverage(p, k);
    std::size_t where = 0;
    unc::Status st;
    double v[3], J[24];
    std::vector<unc::Budget> budgets;
    std::vector<double> covariance;
    {
        const FpEnvGuard guard;
        st = unc::CheckInputs(in, c, coverage, &where);
        if (st == unc::Status::Ok) {
            model->eval(x.data(), v, J);
            if (model->m == 1) {
                budgets.push_back(
                    unc::MakeBudget(v[0], std::span<const double>(J, n), in, c, coverage));
                st = budgets[0].status;
            } else {
                const unc::Outputs o =
                    unc::PropagateOutputs(std::span<const double>(v, 3),
                                          std::span<const double>(J, 3 * n), in, c, coverage);
                st = o.status;
                budgets = o.budgets;
                covariance = o.covariance;
            }
        }
    }
    if (st != unc::Status::Ok) {
        PyObject* e = Py_BuildValue("(sn)", unc::StatusText(st), static_cast<Py_ssize_t>(where));
        PyErr_SetObject(gUncertaintyError, e);
        Py_XDECREF(e);
        return nullptr;
    }
    PyObject* list = PyTuple_New(static_cast<Py_ssize_t>(budgets.size()));
    for (std::size_t a = 0; a < budgets.size(); ++a)
        PyTuple_SET_ITEM(list, static_cast<Py_ssize_t>(a), BudgetTuple(budgets[a]));
    if (covariance.empty()) {
        Py_INCREF(Py_None);
        return Py_BuildValue("(NN)", list, Py_None);
    }
    return Py_BuildValue("(NN)", list, Doubles(covariance.data(), covariance.size()));
}

// The inputs of one state, any count (the editions' models).
bool ReadInputList(PyObject* values, PyObject* u, PyObject* dist, PyObject* dof,
                   std::vector<unc::Input>* in) {
    std::vector<double> x, s, d, nu;
    if (!ReadDoubles(values, &x) || !ReadDoubles(u, &s) || !ReadDoubles(dist, &d) ||
        !ReadDoubles(dof, &nu))
        return false;
    if (s.size() != x.size() || d.size() != x.size() || nu.size() != x.size()) {
        PyErr_SetString(PyExc_ValueError, "kavlon._unc: sequences of one length");
        return false;
    }
    in->resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        (*in)[i].value = x[i];
        (*in)[i].u = s[i];
        (*in)[i].distribution = static_cast<unc::Distribution>(
            d[i] >= 0.0 && d[i] < 16.0 ? static_cast<int>(d[i]) : 15);
        (*in)[i].dof = nu[i];
    }
    return true;
}

// The model of an edition: equation 0..2 (kavlon::Equation), humidity
// 0..7 (unc::EditionHumidity), xCO2 always an input (the last); false with
// ValueError for anything else or a count of inputs not the model's.
bool EditionOf(int equation, int humidity, std::size_t n, unc::EditionModel* m) {
    if (equation < 0 || equation > 2 || humidity < 0 || humidity > 7) {
        PyErr_SetString(PyExc_ValueError, "kavlon._unc: no such edition or humidity reading");
        return false;
    }
    *m = {static_cast<kavlon::Equation>(equation), static_cast<unc::EditionHumidity>(humidity),
          true};
    if (unc::EditionInputCount(*m) != n) {
        PyErr_Format(PyExc_ValueError, "kavlon._unc: %zu inputs expected",
                     unc::EditionInputCount(*m));
        return false;
    }
    return true;
}

// edition_budget(equation, humidity, values, u, dist, dof, correlations,
// p, k, formula): the budget of the density of an edition
// (unc::EditionDensityBudget), the formula's own relative standard
// uncertainty formula (the edition's u_r by the caller) its last row: the
// tuple of budget_one's results and the name of the formula's row.  A
// refused input raises UncertaintyError(text, index).
PyObject* EditionBudget(PyObject*, PyObject* args) {
    int equation, humidity;
    PyObject *values, *u, *dist, *dof, *corr;
    double p, k, formula;
    if (!PyArg_ParseTuple(args, "iiOOOOOddd", &equation, &humidity, &values, &u, &dist, &dof, &corr,
                          &p, &k, &formula))
        return nullptr;
    std::vector<unc::Input> in;
    std::vector<unc::Correlation> c;
    if (!ReadInputList(values, u, dist, dof, &in) || !ReadCorrelations(corr, &c)) return nullptr;
    unc::EditionModel m;
    if (!EditionOf(equation, humidity, in.size(), &m)) return nullptr;
    // The formula's factor is input n: the gate sees it as it sees the rest.
    std::vector<unc::Input> all = in;
    if (formula > 0.0) all.push_back(unc::Input::Standard("formula", 1.0, formula));
    const unc::Coverage coverage = MakeCoverage(p, k);
    std::size_t where = 0;
    unc::Status st;
    unc::Budget b;
    {
        const FpEnvGuard guard;
        st = unc::CheckInputs(all, c, coverage, &where);
        if (st == unc::Status::Ok) {
            b = unc::EditionDensityBudget(m, in, c, coverage, {formula, unc::InfiniteDof});
            st = b.status;
        }
    }
    if (st != unc::Status::Ok) {
        PyObject* e = Py_BuildValue("(sn)", unc::StatusText(st), static_cast<Py_ssize_t>(where));
        PyErr_SetObject(gUncertaintyError, e);
        Py_XDECREF(e);
        return nullptr;
    }
    return Py_BuildValue("(Ns)", BudgetTuple(b), unc::EditionFormulaName(m).c_str());
}

// edition_monte_carlo(equation, humidity, values, u, dist, dof,
// correlations, seed, draws, p, digits, max_draws, symmetric, y, U,
// formula): JCGM 101 of the density of an edition
// (unc::EditionDensityMonteCarlo, the formula's factor drawn), as
// monte_carlo.
PyObject* EditionMonteCarlo(PyObject*, PyObject* args) {
    int equation, humidity, digits, symmetric;
    PyObject *values, *u, *dist, *dof, *corr;
    unsigned long long seed;
    long long draws, maxDraws;
    double p, yf, Uf, formula;
    if (!PyArg_ParseTuple(args, "iiOOOOOKLdiLpddd", &equation, &humidity, &values, &u, &dist, &dof,
                          &corr, &seed, &draws, &p, &digits, &maxDraws, &symmetric, &yf, &Uf,
                          &formula))
        return nullptr;
    std::vector<unc::Input> in;
    std::vector<unc::Correlation> c;
    if (!ReadInputList(values, u, dist, dof, &in) || !ReadCorrelations(corr, &c)) return nullptr;
    unc::EditionModel m;
    if (!EditionOf(equation, humidity, in.size(), &m)) return nullptr;
    if (draws < 0 || maxDraws < 0) return Refuse(unc::Status::TooFewDraws, "draws below 0");
    const auto limited = [](long long n) {
        return n > static_cast<long long>(unc::MaximumDraws) ? unc::MaximumDraws + 1
                                                             : static_cast<std::size_t>(n);
    };
    unc::MonteCarloOptions o;
    o.seed = seed;
    o.draws = limited(draws);
    o.p = p;
    o.digits = digits;
    o.maxDraws = limited(maxDraws);
    o.interval = symmetric ? unc::IntervalKind::Symmetric : unc::IntervalKind::Shortest;
    if (const unc::Status st = unc::CheckMonteCarloOptions(o); st != unc::Status::Ok)
        return Refuse(st);
    unc::MonteCarloResult mc;
    PyThreadState* thread = PyEval_SaveThread();
    {
        const FpEnvGuard guard;
        mc = unc::EditionDensityMonteCarlo(m, in, c, o, {formula, unc::InfiniteDof});
    }
    PyEval_RestoreThread(thread);
    if (mc.status != unc::Status::Ok) return Refuse(mc.status, "Monte Carlo");
    return MonteCarloDict(mc, yf, Uf, digits, symmetric != 0);
}

PyMethodDef gMethods[] = {
    {"edition_budget", EditionBudget, METH_VARARGS,
     "edition_budget(equation, humidity, values, u, dist, dof, correlations, p, k, formula): the "
     "engine's budget of the density of an edition of the CIPM equation"},
    {"edition_monte_carlo", EditionMonteCarlo, METH_VARARGS,
     "edition_monte_carlo(equation, humidity, values, u, dist, dof, correlations, seed, draws, p, "
     "digits, max_draws, symmetric, y, U, formula): JCGM 101 of the density of an edition"},
    {"budget_one", BudgetOne, METH_VARARGS,
     "budget_one(name, values, u, dist, dof, correlations, p, k): the engine's budget of one "
     "state in one call"},
    {"check", Check, METH_VARARGS,
     "check(values, u, dist, dof, correlations, p, k): the engine's checks of one state's inputs; "
     "raises UncertaintyError(text, index)"},
    {"coverage_factor", CoverageFactor, METH_VARARGS,
     "coverage_factor(p, k, nu): the coverage factor for nu degrees of freedom at probability p "
     "(Student's t), or k when k is not NaN"},
    {"engine_budget", EngineBudget, METH_VARARGS,
     "engine_budget(name, mode, values, u, dist, dof, correlations, p, k): the C++ engine's "
     "budget of a quantity"},
    {"monte_carlo", MonteCarlo, METH_VARARGS,
     "monte_carlo(name, mode, which, values, u, dist, dof, correlations, seed, draws, p, digits, "
     "max_draws, symmetric, y, U): JCGM 101 through the C++ engine, with the validation of y +- "
     "U"},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef gModule = {PyModuleDef_HEAD_INIT,
                       "kavlon._unc",
                       "Kavlon's quantities with their exact partial derivatives (numpy "
                       "generalised ufuncs) and the C++ uncertainty engine",
                       -1,
                       gMethods,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__unc(void) {
    import_array();
    import_umath();
    PyObject* module = PyModule_Create(&gModule);
    if (!module) return nullptr;
    // The class of the package's one hierarchy (a KavlonError and a
    // ValueError), defined in Python beside the others.
    PyObject* errors = PyImport_ImportModule("kavlon._errors");
    gUncertaintyError = errors ? PyObject_GetAttrString(errors, "UncertaintyError") : nullptr;
    Py_XDECREF(errors);
    if (!gUncertaintyError ||
        PyModule_AddObject(module, "UncertaintyError", gUncertaintyError) != 0) {
        Py_XDECREF(gUncertaintyError);
        Py_DECREF(module);
        return nullptr;
    }
    Py_INCREF(gUncertaintyError);
    for (int i = 0; i < kUfuncCount; ++i) {
        const UfuncDef& u = kUfuncs[i];
        gFuncs[i][0] = u.loop;
        gData[i][0] = nullptr;
        for (int j = 0; j < u.nin + u.nout; ++j)
            gTypes[i][j] = NPY_DOUBLE;
        if (std::strcmp(u.name, "lfe_qall") == 0) gTypes[i][u.nin + 2] = NPY_INT32;
        PyObject* f =
            PyUFunc_FromFuncAndDataAndSignature(gFuncs[i], gData[i], gTypes[i], 1, u.nin, u.nout,
                                                PyUFunc_None, u.name, u.doc, 0, u.signature);
        if (!f || PyModule_AddObject(module, u.name, f) != 0) {
            Py_XDECREF(f);
            Py_DECREF(module);
            return nullptr;
        }
    }
    return module;
}

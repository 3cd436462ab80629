// validate_apis.cpp - the C++ batch API (kavlon/batch.hpp) and the
// uncertainty API's budgets (kavlon/uncertainty.hpp) on the states the
// validation record gives, for validation/apis_checks.py: every result
// printed exactly (%a), to be compared bit for bit with the exports'.
//
// stdin, one item a line, doubles as Python's float.hex() writes them:
//   s p T rh                      a flowing state (Pa, K, fraction)
//   n K k p_n T_n rh_n            the nozzle and the normal state
//   r mode s d c0 c1 c2 c3        an LFE calibration record
//   dp x                          a differential pressure of the LFE (Pa)
// stdout: `density`, `viscosity` (Th = T), `nozzle Qv|Qm|Qn`, and for each
// record r `lfe r Qv|Qm|Qn|status` over every dp and state (dp outer), and
// `lfe r columns ...` with the normal state given for each element; the
// values of the budgets `budget density|viscosity`; then `targets` and the
// kernels the batch API ran.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kavlon/batch.hpp"
#include "kavlon/uncertainty.hpp"

namespace {

double Hex(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

void Print(const char* name, const std::vector<double>& v) {
    std::printf("%s", name);
    for (const double x : v)
        std::printf(" %a", x);
    std::printf("\n");
}

struct Record {
    std::int32_t mode = 0;
    double c[6] = {};  // s, d, c0..c3
};

}  // namespace

int main() {
    std::vector<double> p, T, rh, dps;
    std::vector<Record> records;
    double nozzle[5] = {};
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string key, a[7];
        in >> key;
        if (key == "s" && in >> a[0] >> a[1] >> a[2]) {
            p.push_back(Hex(a[0]));
            T.push_back(Hex(a[1]));
            rh.push_back(Hex(a[2]));
        } else if (key == "n" && in >> a[0] >> a[1] >> a[2] >> a[3] >> a[4]) {
            for (int i = 0; i < 5; ++i)
                nozzle[i] = Hex(a[i]);
        } else if (key == "r" && in >> a[0] >> a[1] >> a[2] >> a[3] >> a[4] >> a[5] >> a[6]) {
            Record r;
            r.mode = static_cast<std::int32_t>(std::strtol(a[0].c_str(), nullptr, 10));
            for (int i = 0; i < 6; ++i)
                r.c[i] = Hex(a[i + 1]);
            records.push_back(r);
        } else if (key == "dp" && in >> a[0]) {
            dps.push_back(Hex(a[0]));
        } else if (!key.empty()) {
            std::fprintf(stderr, "validate_apis: cannot read '%s'\n", line.c_str());
            return 2;
        }
    }
    namespace b = kavlon::batch;
    const std::size_t n = p.size();
    std::vector<double> out(n), qv(n), qm(n), qn(n);
    b::DensityAir(p, T, rh, out);
    Print("density", out);
    b::ViscosityHumAir(p, T, T, rh, out);
    Print("viscosity", out);
    b::NozzleQall(p, T, rh, nozzle[2], nozzle[3], nozzle[4], nozzle[0], nozzle[1], qv, qm, qn);
    Print("nozzle Qv", qv);
    Print("nozzle Qm", qm);
    Print("nozzle Qn", qn);
    // The LFE over every dp (outer) and state (inner).
    std::vector<double> lp, lT, lrh, ldp;
    for (const double x : dps) {
        for (std::size_t i = 0; i < n; ++i) {
            ldp.push_back(x);
            lp.push_back(p[i]);
            lT.push_back(T[i]);
            lrh.push_back(rh[i]);
        }
    }
    const std::size_t m = ldp.size();
    for (std::size_t r = 0; r < records.size(); ++r) {
        const Record& c = records[r];
        std::vector<double> v(m), w(m), x(m), st(m);
        std::vector<KavlonStatus> status(m);
        b::LFEQall(ldp, lp, lT, lrh, nozzle[2], nozzle[3], nozzle[4], c.mode, c.c[0], c.c[1],
                   c.c[2], c.c[3], c.c[4], c.c[5], v, w, x, status);
        for (std::size_t i = 0; i < m; ++i)
            st[i] = status[i];
        const std::string name = "lfe " + std::to_string(r);
        Print((name + " Qv").c_str(), v);
        Print((name + " Qm").c_str(), w);
        Print((name + " Qn").c_str(), x);
        Print((name + " status").c_str(), st);
        // The normal state as a column for each element: the kernels'
        // other path (one normal state has its density computed once).
        const std::vector<double> pn(m, nozzle[2]), Tn(m, nozzle[3]), rhn(m, nozzle[4]);
        b::LFEQall(ldp, lp, lT, lrh, pn, Tn, rhn, c.mode, c.c[0], c.c[1], c.c[2], c.c[3], c.c[4],
                   c.c[5], v, w, x, status);
        for (std::size_t i = 0; i < m; ++i)
            st[i] = status[i];
        Print((name + " columns Qv").c_str(), v);
        Print((name + " columns Qm").c_str(), w);
        Print((name + " columns Qn").c_str(), x);
        Print((name + " columns status").c_str(), st);
    }
    // The budgets' values: the model over Jet<N> gives the export's double.
    namespace u = kavlon::unc;
    std::vector<double> rho(n), eta(n);
    for (std::size_t i = 0; i < n; ++i) {
        rho[i] = u::DensityAirBudget({u::Input::Standard("p", p[i], 10.0),
                                      u::Input::Standard("T", T[i], 0.02),
                                      u::Input::Standard("rh", rh[i], 0.01)})
                     .value;
        eta[i] = u::ViscosityHumAirBudget(
                     {u::Input::Standard("p", p[i], 10.0), u::Input::Standard("T", T[i], 0.02),
                      u::Input::Standard("Th", T[i], 0.02), u::Input::Standard("rh", rh[i], 0.01)})
                     .value;
    }
    Print("budget density", rho);
    Print("budget viscosity", eta);
    const b::Dispatch d = b::Choice();
    std::printf("kernels %s\n", d.kernels);
    return 0;
}

// Every formula against exact check values: the doubles that an independent
// implementation (make_check_values.py: the documented order of evaluation in
// Python floats, a correctly rounded exp from mpmath) gives at states across
// the range, bit for bit.  A change in the last digit of any constant of the
// formulas changes some of these doubles.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "air/moist_air.h"
#include "check_values.h"
#include "export_rows.h"
#include "flow/lfe.h"
#include "kavlon.h"

namespace {

double FromHex(const std::string& s) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(std::strtoull(s.c_str(), nullptr, 16)));
}
std::string Hex(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
    return buf;
}

struct Row {
    std::string routine;
    std::vector<std::string> args;     // doubles as bits; the LFE mode as an integer
    std::string status;                // empty for the internal routines
    std::vector<std::string> results;  // bits, or "-" for untouched
    std::string text;                  // the line, for messages
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    std::istringstream in(CheckValuesText);
    std::string line;
    while (std::getline(in, line)) {
        const std::string data = line.substr(0, line.find('#'));
        std::istringstream words(data);
        Row r;
        if (!(words >> r.routine)) continue;
        std::string w;
        while (words >> w && w != "->")
            r.args.push_back(w);
        while (words >> w)
            r.results.push_back(w);
        r.text = line;
        rows.push_back(r);
    }
    return rows;
}

// Untouched outputs keep this pattern.
constexpr double Sentinel = -1234.5;

using Call =
    std::function<std::vector<double>(const std::vector<double>& a, const Row& r, int& status)>;

const std::map<std::string, std::pair<bool, Call>>& Routines() {
    // bool: the routine returns a status (exports) that the row carries first.
    static const std::map<std::string, std::pair<bool, Call>> table = [] {
        std::map<std::string, std::pair<bool, Call>> t = {
            {"PressureVapourSat",
             {false, [](const auto& a, const Row&,
                        int&) { return std::vector<double>{kavlon::PressureVapourSat(a[0])}; }}},
            {"MoleFractionVapour",
             {false,
              [](const auto& a, const Row&, int&) {
                  return std::vector<double>{kavlon::MoleFractionVapour(a[0], a[1], a[2])};
              }}},
            {"CompressibilityAir",
             {false,
              [](const auto& a, const Row&, int&) {
                  return std::vector<double>{kavlon::CompressibilityAir(a[0], a[1], a[2])};
              }}},
            {"ReferenceState",
             {false,
              [](const auto&, const Row&, int&) {
                  // The reference conditions of the LFE's volume-flow calibration.
                  // At rh = 0 the pressure has no effect on the reference viscosity,
                  // so it is held here directly.
                  return std::vector<double>{kavlon::LFERefPressure_Pa, kavlon::LFERefTemperature_K,
                                             kavlon::LFERefHumidity};
              }}},
        };
        // The exports that compute, each called with its row of doubles
        // through the adapter generated from the table of the exports.
        for (const kavlon_test::ExportRow& e : kavlon_test::kExportRows)
            t[std::string(e.name)] = {true, [e](const auto& a, const Row&, int& st) {
                                          double o[3] = {Sentinel, Sentinel, Sentinel};
                                          st = e.call(a.data(), o);
                                          return std::vector<double>(o, o + e.nout);
                                      }};
        return t;
    }();
    return table;
}

TEST(CheckValues, EveryFormulaBitForBit) {
    const std::vector<Row> rows = Rows();
    std::map<std::string, int> checked;
    int mismatches = 0;
    for (const Row& r : rows) {
        const auto it = Routines().find(r.routine);
        ASSERT_NE(it, Routines().end()) << "unknown routine in the data: " << r.text;
        std::vector<double> a;
        for (std::size_t i = 0; i < r.args.size(); ++i) {
            // The LFE mode, an integer, as the double the adapter converts back.
            a.push_back(r.routine == "LFEQall" && i == 7 ? std::atoi(r.args[i].c_str())
                                                         : FromHex(r.args[i]));
        }
        int status = 0;
        const std::vector<double> got = it->second.second(a, r, status);
        std::vector<std::string> want = r.results;
        std::string wantStatus;
        if (it->second.first) {
            wantStatus = want.front();
            want.erase(want.begin());
        }
        bool same = want.size() == got.size() &&
                    (wantStatus.empty() || std::to_string(status) == wantStatus);
        for (std::size_t i = 0; same && i < got.size(); ++i) {
            same = want[i] == "-" ? Hex(got[i]) == Hex(Sentinel) : Hex(got[i]) == want[i];
        }
        if (!same) {
            ++mismatches;
            std::string gotText = wantStatus.empty() ? "" : std::to_string(status);
            for (double g : got) {
                gotText += ' ';
                gotText += Hex(g);
            }
            ADD_FAILURE() << r.text << "\n  got:" << gotText;
        }
        ++checked[r.routine];
    }
    for (const auto& [name, routine] : Routines()) {
        EXPECT_GT(checked[name], 0) << "no check values for " << name;
        std::printf("%-24s %3d check values\n", name.c_str(), checked[name]);
    }
    std::printf("%zu check values, %d differ\n", rows.size(), mismatches);
}

}  // namespace

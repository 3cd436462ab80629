// slips.cpp - the values that look like a unit slip: of an option at once,
// of a column counted over the rows and given at the end, and columns that
// look swapped.
#include "slips.h"

#include "table.h"
#include "text.h"

namespace kcli {

std::string option_value(Q q, const Given& g) {
    return g.v.number + (quantity(q).kind == Kind::Humidity && !g.v.unit_given
                             ? ""
                             : std::string(" ") + g.v.unit.label);
}

std::string slip_option_message(Q q, const Given& g, const Slip& s) {
    std::string opt = std::string("--") + quantity(q).name;
    std::string unit = option_value(q, g).substr(g.v.number.size());
    std::string fix = s.unit.empty()  ? std::string()
                      : s.unit == "1" ? " (give it without a unit: " + opt + " " + g.v.number + ")"
                                      : " (give the unit: " + opt + " " + g.v.number + s.unit + ")";
    return opt + " = " + g.v.number + unit + " is " + s.condition + ": " + s.question + fix;
}

void warn_unit_slips(Warnings& warnings, const Input& in, const std::vector<ColumnSlip>& slips,
                     long rows) {
    for (std::size_t j = 0; j < slips.size(); ++j) {
        const ColumnSlip& cs = slips[j];
        if (cs.count == 0) continue;
        const InputColumn& c = in.columns[j];
        const char* name = quantity(*c.q).name;
        if (cs.slip.all_rows && cs.count != rows) continue;
        std::string fix = c.mapped ? std::string("--unit ") + name + "=" + cs.slip.unit
                                   : std::string("name the unit in the header: ") + name + "[" +
                                         cs.slip.unit + "], or --unit " + name + "=" + cs.slip.unit;
        if (cs.slip.unit.empty()) {
            warnings.warn("column " + clean(c.header) + ": " + std::to_string(cs.count) + " of " +
                              std::to_string(rows) + (rows == 1 ? " row " : " rows ") +
                              cs.slip.condition + " (the first: " + cs.first +
                              "): " + cs.slip.question,
                          "; computed anyway");
            continue;
        }
        warnings.warn("column " + clean(c.header) + ": " + std::to_string(cs.count) + " of " +
                          std::to_string(rows) + (rows == 1 ? " row " : " rows ") +
                          cs.slip.condition + " (the first: " + cs.first +
                          "): " + cs.slip.question + " (" + fix + ")",
                      "; computed anyway");
    }
}

void warn_swapped_columns(Warnings& warnings, const Input& in,
                          const std::pair<double, double> (&range)[2], long rows) {
    if (rows > 0 && range[0].first <= range[0].second && range[1].first <= range[1].second) {
        // A T column that reads like a humidity in % (30 to 100) beside an
        // rh column that reads like a room temperature in C (0 to 30):
        // the columns were swapped.
        const auto &t = range[0], &h = range[1];
        if (t.first >= 30.0 && t.second <= 100.0 && h.first >= 0.0 && h.second <= 30.0) {
            std::string tn, hn;
            for (const InputColumn& c : in.columns) {
                if (c.q == Q_T) tn = clean(c.header);
                if (c.q == Q_rh) hn = clean(c.header);
            }
            warnings.warn("columns " + tn + " and " + hn + " look swapped: " + tn + " holds " +
                              number_text(t.first) + " to " + number_text(t.second) +
                              " C, like a humidity in %, and " + hn + " " + number_text(h.first) +
                              " to " + number_text(h.second) + " %, like a temperature in C",
                          "; computed anyway");
        }
    }
}

std::optional<Slip> impossible(Q q, double si) {
    if (q == Q_dp || !(si < 0.0)) return std::nullopt;
    Slip s;
    switch (quantity(q).kind) {
        case Kind::Pressure:
            s.condition = "below 0 Pa", s.question = "no absolute pressure is negative";
            break;
        case Kind::Temperature:
            s.condition = "below 0 K", s.question = "no temperature is below absolute zero";
            break;
        case Kind::Humidity:
            s.condition = "below 0", s.question = "no humidity is negative";
            break;
        default:
            return std::nullopt;
    }
    return s;
}

void warn_impossible(Warnings& warnings, const Input& in, const std::vector<ColumnSlip>& counts,
                     long rows) {
    for (std::size_t j = 0; j < counts.size(); ++j)
        if (counts[j].count > 0)
            warnings.warn("column " + clean(in.columns[j].header) + ": " +
                              std::to_string(counts[j].count) + " of " + std::to_string(rows) +
                              (rows == 1 ? " row " : " rows ") + counts[j].slip.condition +
                              " (the first: " + counts[j].first + "): " + counts[j].slip.question,
                          "; computed anyway");
}

}  // namespace kcli

// groups.cpp - the table of the groups (--group): a file of its own beside
// a CSV output, after the rows of a table, a member of a JSON output.
#include "groups.h"

#include <cmath>

namespace kcli {

void Groups::write(Sink& sink, const Style& style, bool to_json, std::string& json,
                   const std::vector<Column>& cols, std::size_t key_col,
                   const std::vector<std::size_t>& stat_cols) const {
    std::vector<Column> gc;
    const Column& key = cols[key_col];
    gc.push_back({key.header, key.name, key.unit});
    gc.push_back({"n", "n", ""});
    for (std::size_t i : stat_cols) {
        const Column& c = cols[i];
        gc.push_back({c.header + " mean", c.name + "_mean", c.unit});
        gc.push_back({c.header + " sd", c.name + "_sd", c.unit});
    }
    if (to_json) {
        json = "\"groups\": [";
        for (std::size_t g = 0; g < keys_.size(); ++g) {
            json += g ? ",\n  {" : "\n  {";
            json_string(json, gc[0].name);
            json += ": ";
            json_string(json, keys_[g]);
            json += ", \"n\": " + std::to_string(rows_[g]);
            for (std::size_t i = 0; i < stat_cols.size(); ++i) {
                const auto& st = stats_[g][i];
                auto num = [&](bool have, double v) {
                    return have && std::isfinite(v) ? number_text(v) : std::string("null");
                };
                json += ", ";
                json_string(json, gc[2 + 2 * i].name);
                json += ": " + num(st.n > 0, st.mean) + ", ";
                json_string(json, gc[3 + 2 * i].name);
                json += ": " + num(st.n > 1, std::sqrt(st.m2 / static_cast<double>(st.n - 1)));
            }
            json += "}";
        }
        json += keys_.empty() ? "]" : "\n]";
        return;
    }
    Writer w(style, sink, false);
    w.begin(gc);
    std::vector<Cell> cells(gc.size(), Cell{Cell::Empty, {}, 0.0});
    for (std::size_t g = 0; g < keys_.size(); ++g) {
        cells[0] = Cell{Cell::Text, keys_[g], 0.0};
        cells[1] = Cell{Cell::Number, {}, static_cast<double>(rows_[g])};
        for (std::size_t i = 0; i < stat_cols.size(); ++i) {
            const auto& st = stats_[g][i];
            cells[2 + 2 * i] =
                st.n > 0 ? Cell{Cell::Number, {}, st.mean} : Cell{Cell::Empty, {}, 0.0};
            cells[3 + 2 * i] =
                st.n > 1 ? Cell{Cell::Number, {}, std::sqrt(st.m2 / static_cast<double>(st.n - 1))}
                         : Cell{Cell::Empty, {}, 0.0};
        }
        w.row({}, 0, cells);
    }
    w.end();
}

}  // namespace kcli

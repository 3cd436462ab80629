// groups.h - --group: the rows of each value of a column counted, with the
// mean and the standard deviation of each number column.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "table.h"

namespace kcli {

// --group: count, mean and standard deviation per group of rows.
class Groups {
  public:
    void add(std::string_view key, const std::vector<double>& values,
             const std::vector<bool>& present) {
        auto it = index_.find(std::string(key));
        std::size_t g;
        if (it == index_.end()) {
            g = keys_.size();
            index_.emplace(std::string(key), g);
            keys_.emplace_back(key);
            stats_.emplace_back(values.size());
            rows_.push_back(0);
        } else
            g = it->second;
        ++rows_[g];
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!present[i]) continue;
            // Welford's running mean and sum of squared deviations.
            Stat& s = stats_[g][i];
            ++s.n;
            double d = values[i] - s.mean;
            s.mean += d / static_cast<double>(s.n);
            s.m2 += d * (values[i] - s.mean);
        }
    }
    // The table of the groups: the key column (cols[key_col]), the count,
    // and the mean and deviation of each of stat_cols; to_json: as the
    // member "groups" of a JSON output, into json.
    void write(Sink& sink, const Style& style, bool to_json, std::string& json,
               const std::vector<Column>& cols, std::size_t key_col,
               const std::vector<std::size_t>& stat_cols) const;
    struct Stat {
        long n = 0;
        double mean = 0.0, m2 = 0.0;
    };
    std::vector<std::string> keys_;
    std::vector<std::vector<Stat>> stats_;
    std::vector<long> rows_;

  private:
    std::map<std::string, std::size_t> index_;
};

}  // namespace kcli

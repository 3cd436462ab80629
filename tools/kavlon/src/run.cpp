// run.cpp - what a run and its readers share: the library's status texts,
// the output's format, the result columns.
#include "run.h"

#include <cstdio>
#include <cstring>

#include "status_texts.h"

namespace kcli {

// The names and meanings come from the table of the exports
// (status_texts.h, generated from bindings/exports.json).
const char* status_name(std::int32_t status) {
    for (const StatusText& s : kStatusTexts)
        if (s.code == status) return s.name;
    return "unknown status";
}

const char* status_meaning(std::int32_t status) {
    for (const StatusText& s : kStatusTexts)
        if (s.code == status) return s.meaning;
    return "not a status of this library";
}

Format choose_format(const OutputTarget& out) {
    if (out.format) return *out.format;
    auto ends = [&](const char* ext) {
        std::size_t n = std::strlen(ext);
        return out.path.size() > n && out.path.compare(out.path.size() - n, n, ext) == 0;
    };
    if (ends(".csv") || ends(".CSV")) return Format::Csv;
    if (ends(".json") || ends(".JSON")) return Format::Json;
    return Format::Table;
}

std::vector<std::pair<std::string, std::string>> result_headers(const Job& job, const Settings& s) {
    const bool unc = s.unc != nullptr && s.unc->on;
    std::vector<std::pair<std::string, std::string>> h;
    for (const ResultColumn& r : job.results) {
        h.emplace_back(r.name, r.out.label);
        if (unc) {
            h.emplace_back("u(" + r.name + ")", r.out.label);
            h.emplace_back("U(" + r.name + ")", r.out.label);
            h.emplace_back("k(" + r.name + ")", "");
        }
    }
    return h;
}

}  // namespace kcli

// meta.h - the record of a run (what produced a results file), written and
// read with nlohmann::json.
#pragma once

#include <string>
#include <utility>
#include <nlohmann/json.hpp>
#include <vector>

#include "run.h"

namespace kcli {

struct MetaFacts {
    const Job& job;
    const GivenSet& given;
    const Input* input;
    const Settings& settings;
    const std::vector<std::string>& warnings;
    long rows;
    std::string input_sha256;
    std::string created;                       // UTC, ISO 8601
    std::string output_sha256;                 // the results file as written (CSV, table)
    const std::string* row_digests = nullptr;  // 8 hex digits per row
    const std::vector<std::pair<long, long>>* lines =
        nullptr;                             // the rows' input lines: [first, count] runs
    std::string groups_path, groups_sha256;  // the --group file as written (empty: none)
};

// The seal of a record: the SHA-256 of its text on one line without the
// member "seal", so that a record changed by hand is found.
std::string record_seal(const nlohmann::json& record);

// The record as JSON text; indent < 0: on one line.
std::string meta_json(const MetaFacts& f, int indent);

// The path of the library file in use (empty when unknown).
std::string library_file();

// The version of the library file in use, "1.1.0" (empty when unknown): on
// Windows the fixed file version of its version resource, elsewhere the
// version in the name of the file the library's link resolves to
// (libkavlon.so.1 -> libkavlon.so.1.1.0).  Not the version this tool was
// compiled against: a host may load another copy.
std::string library_version();

}  // namespace kcli

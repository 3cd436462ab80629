// meta.h - the record of a run (what produced a results file), written and
// read with nlohmann::json.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <nlohmann/json.hpp>
#include <vector>

#include "run.h"
#include "sha256.h"
#include "spool.h"
#include "table.h"

namespace kcli {

struct MetaFacts {
    const Job& job;
    const GivenSet& given;
    const Input* input;
    const Settings& settings;
    const std::vector<std::string>& warnings;
    long rows;
    std::string input_sha256;
    std::string created;                 // UTC, ISO 8601
    std::string output_sha256;           // the results file as written (CSV, table)
    DigestSpool* row_digests = nullptr;  // 8 hex digits per row
    const std::vector<std::pair<long, long>>* lines =
        nullptr;                             // the rows' input lines: [first, count] runs
    std::string groups_path, groups_sha256;  // the --group file as written (empty: none)
};

// Where the row digests stand in a record while it is in memory: the record
// is written, sealed and read with its digests streamed in at this place
// (output.row_digests), so that they are never held whole.
inline constexpr std::string_view kDigestsHere = "@row-digests@";

// The seal of a record: the SHA-256 of its text on one line without the
// member "seal", so that a record changed by hand is found.  digests: when
// output.row_digests is kDigestsHere, feeds the digests' text into the hash
// at that place.
std::string record_seal(const nlohmann::json& record,
                        const std::function<void(Sha256&)>& digests = {});

// The record on one line (the JSON output's "meta": no row digests).
std::string meta_json(const MetaFacts& f, int indent);

// The record file: indented, a line end after it, the row digests streamed
// from f.row_digests into its text and its seal.
void write_meta(const MetaFacts& f, Sink& out);

// The path of the library file in use (empty when unknown).
std::string library_file();

// The version of the library file in use, "1.2.0" (empty when unknown): on
// Windows the fixed file version of its version resource, elsewhere the
// version in the name of the file the library's link resolves to
// (libkavlon.so.1 -> libkavlon.so.1.2.0).  Not the version this tool was
// compiled against: a host may load another copy.
std::string library_version();

}  // namespace kcli

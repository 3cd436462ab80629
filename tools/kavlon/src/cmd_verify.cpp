// cmd_verify.cpp - kavlon verify F.csv: recomputes a results file from its
// own input columns and the record of the run beside it (F.csv.meta.json),
// and reports the rows whose results differ.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "csv.h"
#include "paths.h"
#include "kavlon_version.h"
#include "journal.h"
#include "meta.h"
#include "sha256.h"
#include "sign.h"
#include "table.h"
#include "options.h"
#include "text.h"

namespace kcli {

namespace {

constexpr const char* V = "kavlon verify";

std::string file_sha256(const std::string& path, int& last, bool& ok) {
    std::FILE* f = open_file(path, "rb");
    ok = f != nullptr;
    last = -1;
    if (!ok) return {};
    Sha256 h;
    std::vector<char> buf(1 << 20);
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;) {
        h.update(buf.data(), n);
        last = static_cast<unsigned char>(buf[n - 1]);
    }
    std::fclose(f);
    return h.hex();
}

// A record as read: its text, with the row digests (output.row_digests, the
// bulk of a large record) left on the disk and kDigestsHere in their place.
struct RecordText {
    std::string text;
    std::string path;
    long digests_at = -1;  // their offset in the file
    std::size_t digests_size = 0;
    // Feeds the digests' text to put(const char*, size_t), in pieces.
    template <class Put>
    void digests(Put&& put) const {
        if (digests_at < 0) return;
        std::FILE* f = open_file(path, "rb");
        if (f == nullptr || std::fseek(f, digests_at, SEEK_SET) != 0)
            throw IoError("cannot read the record " + clean(path));
        std::vector<char> buf(1 << 16);
        for (std::size_t left = digests_size; left > 0;) {
            std::size_t n = std::fread(buf.data(), 1, std::min(left, buf.size()), f);
            if (n == 0) break;
            put(buf.data(), n);
            left -= n;
        }
        std::fclose(f);
    }
};

RecordText read_record(const std::string& path, const std::string& shown_path) {
    std::FILE* f = open_file(path, "rb");
    if (f == nullptr)
        throw IoError("cannot open the record " + shown_path + " (written beside --output F.csv)");
    RecordText r;
    r.path = path;
    static constexpr std::string_view key = "\"row_digests\"";
    long offset = 0;
    bool in_digests = false;
    std::vector<char> buf(1 << 16);
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;) {
        for (std::size_t i = 0; i < n; ++i, ++offset) {
            const char c = buf[i];
            if (in_digests) {
                if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
                    ++r.digests_size;
                    continue;
                }
                in_digests = false;
                if (c != '"') {  // not the record's own digests: read as it is
                    std::fclose(f);
                    RecordText whole;
                    whole.path = path;
                    std::FILE* g = open_file(path, "rb");
                    for (std::size_t m; g && (m = std::fread(buf.data(), 1, buf.size(), g)) > 0;)
                        whole.text.append(buf.data(), m);
                    if (g) std::fclose(g);
                    return whole;
                }
                r.text += kDigestsHere;
            }
            r.text.push_back(c);
            // The opening quote of the value of "row_digests" (once).
            if (c == '"' && r.digests_at < 0) {
                std::size_t k = r.text.size() - 1;
                while (k > 0 && std::isspace(static_cast<unsigned char>(r.text[k - 1])))
                    --k;
                if (k == 0 || r.text[k - 1] != ':') continue;
                --k;
                while (k > 0 && std::isspace(static_cast<unsigned char>(r.text[k - 1])))
                    --k;
                if (k >= key.size() + 1 &&
                    std::string_view(r.text).substr(k - key.size(), key.size()) == key &&
                    r.text[k - key.size() - 1] != '\\') {
                    in_digests = true;
                    r.digests_at = offset + 1;
                }
            }
        }
    }
    std::fclose(f);
    return r;
}

// The file against its record: the SHA-256 of the whole, and where it
// differs, row by row through the digests of the rows the run wrote.
// Prints what it finds; returns the count of findings, fatal when the rows
// cannot be recomputed (a cut line, another file's record).
int check_whole(const std::string& file, const std::string& shown, const std::string& meta_path,
                const nlohmann::json& m, const RecordText& rt, bool& fatal,
                std::vector<std::string>& later) {
    const auto& out =
        m.contains("output") && m["output"].is_object() ? m["output"] : nlohmann::json::object();
    int last = -1;
    bool readable = false;
    std::string sha = file_sha256(file, last, readable);
    if (!readable) throw IoError("cannot open " + shown + ": " + std::strerror(errno));
    if (sha == out["sha256"].get<std::string>()) return 0;
    // The digest of each row of the file, and its line.
    std::vector<std::uint32_t> have;
    std::vector<long> line;
    long header_line = 1;
    {
        CsvReader::Options o;
        o.notes = false;
        CsvReader r(file, o);
        header_line = r.header().line;
        Record rec;
        while (r.next(rec)) {
            have.push_back(row_digest(rec.text));
            line.push_back(rec.line);
        }
    }
    std::vector<std::uint32_t> want;
    std::string hex = out.value("row_digests", "");
    if (hex == kDigestsHere) {
        hex.clear();
        rt.digests([&](const char* p, std::size_t n) { hex.append(p, n); });
    }
    for (std::size_t i = 0; i + 8 <= hex.size(); i += 8)
        want.push_back(static_cast<std::uint32_t>(std::stoul(hex.substr(i, 8), nullptr, 16)));
    const long rows = m.value("rows", 0L);
    // Rows the run wrote that the file still holds (as a multiset).
    std::vector<std::uint32_t> a = want, b = have;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::uint32_t> common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    if (want.empty() || common.size() * 2 < want.size()) {
        std::fprintf(stderr,
                     "%s: %s and %s do not belong together: the record is of another results file "
                     "(%ld rows, "
                     "SHA-256 %.12s...), %s has %s rows (SHA-256 %.12s...)\n",
                     V, shown.c_str(), clean(meta_path).c_str(), rows,
                     out["sha256"].get<std::string>().c_str(), shown.c_str(),
                     std::to_string(have.size()).c_str(), sha.c_str());
        fatal = true;
        return 1;
    }
    int found = 0;
    auto say = [&](const std::string& msg) {
        if (found++ < 20) later.push_back(std::string(V) + ": " + msg);
    };
    auto at = [&](std::size_t j) {
        return shown + ":" +
               std::to_string(j < line.size() ? line[j]
                                              : (line.empty() ? header_line : line.back()) + 1);
    };
    if (last != '\n') {
        std::fprintf(stderr,
                     "%s: %s: the last line is cut off (no line end): the file was truncated\n", V,
                     at(have.size() - 1).c_str());
        fatal = true;
        return 1;
    }
    const std::size_t nw = want.size(), nh = have.size(), window = 1000;
    // The input line that row i of the run's output came from.
    std::vector<std::pair<long, long>> runs;
    std::string input_name;
    if (m.contains("input") && m["input"].is_object()) {
        input_name = clean(m["input"].value("name", ""));
        if (m["input"].contains("lines") && m["input"]["lines"].is_array())
            for (const auto& r : m["input"]["lines"])
                if (r.is_array() && r.size() == 2 && r[0].is_number_integer() &&
                    r[1].is_number_integer())
                    runs.emplace_back(r[0].get<long>(), r[1].get<long>());
    }
    auto from = [&](std::size_t row) {
        std::size_t k = row;
        for (const auto& [first, count] : runs) {
            if (k < static_cast<std::size_t>(count))
                return ", from " + input_name + ":" + std::to_string(first + static_cast<long>(k));
            k -= static_cast<std::size_t>(count);
        }
        return std::string();
    };
    std::size_t i = 0, j = 0;
    while (i < nw || j < nh) {
        if (i < nw && j < nh && want[i] == have[j]) {
            ++i, ++j;
            continue;
        }
        if (i + 1 < nw && j + 1 < nh && want[i] == have[j + 1] && want[i + 1] == have[j]) {
            say(at(j) +
                ": rows swapped with the next line (the run wrote them the other way round)");
            i += 2, j += 2;
            continue;
        }
        std::size_t del = 0, add = 0;
        for (std::size_t k = 1; k <= window && i + k < nw && j < nh && !del; ++k)
            if (want[i + k] == have[j]) del = k;
        for (std::size_t k = 1; k <= window && j + k < nh && i < nw && !add; ++k)
            if (have[j + k] == want[i]) add = k;
        if (j >= nh) del = nw - i;
        if (i >= nw) add = nh - j;
        if (del && (!add || del <= add)) {
            if (j >= nh)
                say(shown + ": " + std::to_string(del) + (del == 1 ? " row" : " rows") +
                    " cut off the end (the run wrote " + std::to_string(nw) +
                    " rows, the file has " + std::to_string(nh) + ")");
            else
                say(at(j) + ": " + std::to_string(del) + (del == 1 ? " row" : " rows") +
                    " deleted before this line (row " + std::to_string(i + 1) +
                    (del == 1 ? "" : " on") + " of the run's output" + from(i) + ")");
            i += del;
        } else if (add) {
            for (std::size_t k = 0; k < add; ++k, ++j) {
                std::size_t copy = j;
                for (std::size_t x = j > window ? j - window : 0; x < j && copy == j; ++x)
                    if (have[x] == have[j]) copy = x;
                say(at(j) + ": row added" +
                    (copy != j ? ": a copy of line " + std::to_string(line[copy])
                               : std::string(" (not written by the run)")));
            }
        } else {
            say(at(j) + ": row changed since the run wrote it (row " + std::to_string(i + 1) +
                " of the run's output" + from(i) + ")");
            ++i, ++j;
        }
    }
    if (found == 0)
        say(shown + ": changed since the run wrote it (its SHA-256 differs from the record's)");
    if (found > 20) later.push_back(std::string(V) + ": " + std::to_string(found - 20) + " more");
    return found;
}

// The keys a check reads: a record that lacks one is refused ("incomplete
// record"), never verified by less.  Empty: complete.
std::string incomplete(const nlohmann::json& m, std::size_t digests_size) {
    auto text = [](const nlohmann::json& o, const char* key) {
        return o.is_object() && o.contains(key) && o[key].is_string();
    };
    if (!text(m, "seal")) return "no seal";
    if (!text(m, "tool")) return "no tool";
    if (!m.contains("rows") || !m["rows"].is_number_integer()) return "no rows";
    if (!m.contains("status_column") || !m["status_column"].is_boolean()) return "no status_column";
    if (!m.contains("output") || !m["output"].is_object()) return "no output";
    const auto& out = m["output"];
    if (!text(out, "format")) return "no output.format";
    if (!text(out, "sha256")) return "no output.sha256 (the SHA-256 of the results file)";
    const std::string format = out["format"].get<std::string>();
    if (format != "csv" && format != "table") return "output.format is neither csv nor table";
    if (format == "csv") {
        if (!text(out, "row_digests")) return "no output.row_digests (the digest of each row)";
        std::size_t have = out["row_digests"].get<std::string>() == kDigestsHere
                               ? digests_size
                               : out["row_digests"].get<std::string>().size();
        if (have != 8 * m["rows"].get<std::size_t>())
            return "output.row_digests does not hold one digest per row";
    }
    if (m.contains("input") && !text(m["input"], "sha256")) return "no input.sha256";
    bool group = false;
    for (const auto& a : m["arguments"])
        if (a.is_string() && a.get<std::string>().starts_with("--group")) group = true;
    if (group && format == "csv" &&
        (!m.contains("groups") || !text(m["groups"], "name") || !text(m["groups"], "sha256")))
        return "no groups (the name and SHA-256 of the --group file)";
    return {};
}

}  // namespace

int verify_results(const VerifyArgs& va) {
    const std::string& file = va.file;
    const std::string& original = va.original;
    if (file.size() > 5 && (file.ends_with(".json") || file.ends_with(".JSON")))
        throw InputError(clean(file) +
                         ": verify reads CSV results files (--output F.csv and F.csv.meta.json)");
    const std::string shown = clean(file);
    // The record is beside the file a symbolic link names.
    const std::string real = resolve_links(file);
    std::string meta_path = va.meta.empty() ? real + ".meta.json" : va.meta;
    const std::string shown_meta = clean(va.meta.empty() ? file + ".meta.json" : va.meta);
    // A run stopped while putting this file and its record in place: with
    // --repair its commit is completed; without, its new files are checked
    // where it left them and nothing is changed.
    if (va.repair && !TargetLock::recover(real, shown, V))
        std::fprintf(stderr, "%s: note: %s: no interrupted commit to complete\n", V, shown.c_str());
    PendingCommit pending(real, shown, V);
    // The file as named (a link read through), unless a stopped commit left
    // its new content elsewhere.
    std::string results = pending.current(real);
    if (results == real) results = file;
    const std::string record = pending.current(meta_path);
    if (!pending.moves().empty())
        std::printf(
            "%s: %s: a run was stopped while putting its files in place: checking its new files "
            "where it left them (kavlon verify --repair %s puts them in place)\n",
            V, shown.c_str(), shown.c_str());
    const RecordText rt = read_record(record, shown_meta);
    nlohmann::json m = nlohmann::json::parse(rt.text, nullptr, false);
    if (m.is_discarded() || !m.is_object() || !m.contains("arguments") ||
        !m["arguments"].is_array() || !m.contains("results") || !m["results"].is_array())
        throw InputError(shown_meta + " is no record of a kavlon run");
    if (std::string why = incomplete(m, rt.digests_size); !why.empty()) {
        std::fprintf(stderr,
                     "%s: %s: incomplete record: %s (a record is checked whole or not at all)\n", V,
                     shown_meta.c_str(), why.c_str());
        std::printf("%s: %s: not verified: its record is incomplete\n", V, shown.c_str());
        return 4;
    }
    const std::string seal = record_seal(
        m, [&](Sha256& h) { rt.digests([&](const char* p, std::size_t n) { h.update(p, n); }); });
    if (seal != m["seal"].get<std::string>()) {
        std::fprintf(
            stderr,
            "%s: %s: the record was changed after the run wrote it (its seal does not match its "
            "content)\n",
            V, shown_meta.c_str());
        std::printf("%s: %s: not verified: its record was changed\n", V, shown.c_str());
        return 4;
    }
    // The signature: checked against the trusted keys given, else named.
    std::string seal_line;
    {
        const std::string sig_path = pending.current(meta_path + ".sig");
        std::FILE* sf = open_file(sig_path, "rb");
        std::string sig;
        if (sf != nullptr) {
            char buf[1024];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, sf)) > 0;)
                sig.append(buf, n);
            std::fclose(sf);
        }
        if (!va.keys.empty()) {
            std::optional<Signer> who;
            if (sf != nullptr) who = check_signature(record, sig, va.keys);
            if (!who) {
                std::fprintf(stderr, "%s: %s: %s\n", V, shown_meta.c_str(),
                             sf == nullptr ? "not signed (no .sig beside it)"
                                           : "its signature is not of a key given by --key (or "
                                             "the record was changed after it was signed)");
                std::printf("%s: %s: not verified: not signed by a trusted key\n", V,
                            shown.c_str());
                return 4;
            }
            seal_line = shown_meta + ": signed by the key in " + clean(who->file) +
                        " (ECDSA P-256, key SHA-256 " + who->fingerprint.substr(0, 16) +
                        "...): the record and the files it names are as that key's holder "
                        "signed them";
        } else {
            seal_line = shown_meta +
                        (sf != nullptr ? ": sealed and signed, the signature not checked "
                                         "(--key PUB.pem checks it)"
                                       : ": sealed, not signed") +
                        ": the seal finds accidental changes, not deliberate ones (anyone can "
                        "seal a changed file again)";
        }
    }
    int findings = 0, input_differs = 0;
    if (!original.empty()) {
        // The original input against the SHA-256 the record holds.
        int last = 0;
        bool readable = false;
        std::string sha = file_sha256(original, last, readable);
        if (!readable)
            throw IoError("cannot open input " + clean(original) + ": " + std::strerror(errno));
        std::string recorded =
            m.contains("input") && m["input"].is_object() ? m["input"].value("sha256", "") : "";
        if (sha != recorded) {
            std::fprintf(
                stderr,
                "%s: %s is not the input of this run: its SHA-256 is %.12s..., the record's input "
                "(%s) %.12s...\n",
                V, clean(original).c_str(), sha.c_str(),
                m.contains("input") && m["input"].is_object()
                    ? clean(m["input"].value("name", "?")).c_str()
                    : "?",
                recorded.empty() ? "none" : recorded.c_str());
            input_differs = 1;
        } else {
            std::printf("%s: %s: the input of this run (SHA-256 equal)\n", V,
                        clean(original).c_str());
        }
    }
    bool fatal = false;
    std::vector<std::string> later;
    const std::string format = m["output"]["format"].get<std::string>();
    if (format == "table") {
        // An aligned table is no input to recompute: its bytes are checked.
        int last = 0;
        bool readable = false;
        std::string sha = file_sha256(results, last, readable);
        if (!readable) throw IoError("cannot open " + shown + ": " + std::strerror(errno));
        if (sha != m["output"]["sha256"].get<std::string>()) {
            std::fprintf(stderr,
                         "%s: %s: changed since the run wrote it (its SHA-256 differs from the "
                         "record's)\n",
                         V, shown.c_str());
            std::printf("%s: %s: not the file the run wrote\n", V, shown.c_str());
            return 4;
        }
        std::printf(
            "%s: %s: the table as the run wrote it (SHA-256 equal); a table is not recomputed "
            "(--output F.csv writes a file that is)\n%s: %s\n",
            V, shown.c_str(), V, seal_line.c_str());
        return input_differs ? 4 : 0;
    }
    findings += check_whole(results, shown, shown_meta, m, rt, fatal, later);
    if (m.contains("groups")) {
        // The --group file beside the results, by its SHA-256.
        const std::string name = m["groups"]["name"].get<std::string>();
        const std::string path =
            pending.current(utf8_path(native_path(real).parent_path() / native_path(name)));
        int last = 0;
        bool readable = false;
        std::string sha = file_sha256(path, last, readable);
        if (!readable)
            later.push_back(std::string(V) + ": " + clean(name) +
                            ": missing (the run wrote it beside " + shown + ")"),
                ++findings;
        else if (sha != m["groups"]["sha256"].get<std::string>())
            later.push_back(std::string(V) + ": " + clean(name) +
                            ": changed since the run wrote it (its SHA-256 differs from the "
                            "record's)"),
                ++findings;
    }
    if (fatal) {
        std::printf("%s: %s: not the file the run wrote\n", V, shown.c_str());
        return 4;
    }
    std::vector<std::string> args{"kavlon"}, expected;
    bool excel = false;
    for (const auto& a : m["arguments"])
        if (a.is_string() && a.get<std::string>() == "--excel") excel = true;
    // The run as it was, without what chose its input, output and checks.
    const auto& given = m["arguments"];
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (!given[i].is_string()) throw InputError(clean(meta_path) + ": arguments are not text");
        std::string a = given[i].get<std::string>();
        std::string name = a.substr(0, a.find('='));
        bool with_value = name == "--input" || name == "--output" || name == "--group" ||
                          name == "--header-line" || name == "--sign" ||
                          (name == "--separator" && excel);
        bool flag = name == "--json" || name == "--csv" || name == "--no-meta" ||
                    name == "--strict" || name == "--force" || name == "--in-place" ||
                    name == "--clean";
        if (with_value) {
            if (a.find('=') == std::string::npos) ++i;
            continue;
        }
        if (!flag) args.push_back(a);
    }
    for (const auto& r : m["results"])
        // A result without a unit (the coverage factor k(X)) has no brackets.
        expected.push_back(r.value("unit", "").empty()
                               ? r.value("name", "")
                               : r.value("name", "") + "[" + r.value("unit", "") + "]");
    if (m.value("status_column", false)) expected.push_back("status");
    if (m.value("tool", "") != "kavlon " KAVLON_VERSION_STRING)
        std::fprintf(stderr, "kavlon verify: note: %s was written by %s; this is kavlon %s\n",
                     clean(file).c_str(), clean(m.value("tool", "?")).c_str(),
                     KAVLON_VERSION_STRING);
    Context ctx;
    ctx.verify = true;
    ctx.verify_input = results;
    ctx.expected = expected;
    ctx.arguments.assign(args.begin() + 1, args.end());
    int status = kavlon_main(args, ctx);
    for (const std::string& l : later)
        std::fprintf(stderr, "%s\n", l.c_str());
    if (findings > 0) {
        std::fprintf(stderr, "%s: %s: changed since the run wrote it (%d finding%s)\n", V,
                     clean(file).c_str(), findings, findings == 1 ? "" : "s");
        return 4;
    }
    if (status == 0 && !input_differs) std::printf("%s: %s\n", V, seal_line.c_str());
    return input_differs ? 4 : status;
}

void setup_verify(CLI::App& app, Context& ctx) {
    auto args = std::make_shared<VerifyArgs>();
    CLI::App* v =
        app.add_subcommand("verify", "recompute a results file and report the rows that differ");
    v->add_option("FILE", args->file, "results file written with --output FILE.csv")->required();
    v->add_option("--meta", args->meta, "the record of the run (default: FILE.meta.json)")
        ->type_name("FILE");
    v->add_option("--input", args->original,
                  "also check this original input against the SHA-256 in the record")
        ->type_name("ORIGINAL");
    v->add_option("--key", args->keys,
                  "require the record's signature (FILE.meta.json.sig) by a public key in PUB "
                  "(PEM; a file may list several trusted keys; repeatable)")
        ->type_name("PUB");
    v->add_flag("--repair", args->repair,
                "first complete the commit of a run that was stopped while putting FILE and "
                "its record in place (verify alone changes no file)");
    v->footer(
        "Reads FILE and the record of the run that wrote it, checks FILE against the\n"
        "record's SHA-256 and row digests (naming each deleted, added, duplicated,\n"
        "swapped, changed or cut row with its line, a changed record, a record of\n"
        "another file), runs the same subcommand with the same options over FILE's\n"
        "input columns and compares each result with FILE's text. --input ORIGINAL\n"
        "also checks the original input against the record's SHA-256.\n"
        "A record that lacks a key a check reads is refused (incomplete record).\n"
        "The seal finds accidental changes only: whoever changes a file deliberately\n"
        "can seal it again. A signature (kavlon sign, --sign KEY) checked with\n"
        "--key PUB proves who wrote the record and the files it names.\n"
        "Exit status: 0 the file as written and all rows equal, 4 otherwise, 1 a\n"
        "file could not be read, 2 bad input.\n\n"
        "Example:\n"
        "  kavlon nozzle --input run.csv --K 12.5m3/h --k 2e-9 --pn 101325 --Tn 273.15 \\\n"
        "         --rhn 0 --output results.csv\n"
        "  kavlon verify results.csv\n"
        "  kavlon verify results.csv --key lab.pub.pem");
    v->callback([args, &ctx]() { ctx.status = verify_results(*args); });
}

}  // namespace kcli

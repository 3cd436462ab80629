// meta.cpp - the record of a run: tool and library version, subcommand and
// export, every value given with its unit, the normal state, the input
// file's name and SHA-256, the date and time.
#include "meta.h"

#include <nlohmann/json.hpp>

#include "kavlon.h"
#include "paths.h"
#include "kavlon_version.h"

#if defined(_WIN32)
#include <windows.h>
#include <vector>
#elif defined(__EMSCRIPTEN__)
#else
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#endif

namespace kcli {

std::string library_file() {
#if defined(__EMSCRIPTEN__)
    // kavlon.html: the library is compiled into the page's module, which is
    // no file of its own.
    return {};
#elif defined(_WIN32)
    HMODULE m = GetModuleHandleW(L"Kavlon.dll");
    if (m == nullptr) return {};
    wchar_t w[MAX_PATH];
    DWORD n = GetModuleFileNameW(m, w, MAX_PATH);
    int len = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(n), s.data(), len, nullptr, nullptr);
    return s;
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DensityAir), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
#endif
}

std::string library_version() {
#if defined(__EMSCRIPTEN__)
    // The library compiled into the page's module is of the tool's version.
    return KAVLON_VERSION_STRING;
#elif defined(_WIN32)
    HMODULE m = GetModuleHandleW(L"Kavlon.dll");
    if (m == nullptr) return {};
    std::vector<wchar_t> path(32768);
    const DWORD n = GetModuleFileNameW(m, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return {};
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &handle);
    if (size == 0) return {};
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.data(), handle, size, block.data())) return {};
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) ||
        fixed == nullptr || len < sizeof *fixed)
        return {};
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS));
#else
    const std::string file = library_file();
    if (file.empty()) return {};
    char resolved[PATH_MAX];
    if (realpath(file.c_str(), resolved) == nullptr) return {};
    const std::string name(resolved);
    const std::string::size_type at = name.rfind(".so.");
    if (at == std::string::npos) return {};
    const std::string version = name.substr(at + 4);
    if (version.empty() || version.find_first_not_of("0123456789.") != std::string::npos) return {};
    return version;
#endif
}

namespace {

// The record without its seal.
nlohmann::json build_meta(const MetaFacts& f) {
    using nlohmann::json;
    json m;
    m["tool"] = "kavlon " KAVLON_VERSION_STRING;
    m["library"] = {{"version", library_version()}, {"file", library_file()}};
    m["subcommand"] = f.job.command.substr(f.job.command.find(' ') + 1);
    m["export"] = f.job.export_name;
    json given = json::object(), normal = json::object();
    for (Q q : f.job.inputs) {
        const auto& g = f.given[static_cast<std::size_t>(q)];
        json v;
        if (g) {
            v = {{"value", g->v.raw}, {"unit", g->v.unit.label}, {"given", g->text}};
            given[quantity(q).name] = v;
        } else if (f.input != nullptr) {
            for (const InputColumn& c : f.input->columns)
                if (c.q == q) v = {{"column", c.header}, {"unit", c.unit.label}};
        }
        if (q == Q_pn || q == Q_Tn || q == Q_rhn) normal[quantity(q).name] = v;
    }
    m["options"] = given;
    if (!normal.empty()) m["normal_state"] = normal;
    json results = json::array();
    for (const auto& [name, unit] : result_headers(f.job, f.settings))
        results.push_back({{"name", name}, {"unit", unit}});
    m["results"] = results;
    if (const UncSettings* unc = f.settings.unc; unc != nullptr && unc->on) {
        // The uncertainty of each input as given and as the engine took it
        // (SI; for rect, tri and u the half-width), the correlations and
        // the coverage.
        static const char* const dists[] = {"normal", "rect", "tri", "u", "t"};
        json inputs = json::object();
        for (Q q : f.job.inputs) {
            const auto& u = unc->u[static_cast<std::size_t>(q)];
            if (!u) continue;
            json e = {{"distribution", dists[static_cast<int>(u->dist)]},
                      {"meaning", u->k > 0.0                     ? "expanded uncertainty"
                                  : u->dist == UncDist::StudentT ? "Type A standard uncertainty"
                                  : u->dist == UncDist::Normal   ? "standard uncertainty"
                                                                 : "half-width"}};
            if (u->column.empty())
                e["given"] = u->text, e["value"] = u->si;
            else
                e["column"] = u->column;
            if (u->dof > 0.0) e["dof"] = u->dof;
            if (u->k > 0.0) e["k"] = u->k;
            inputs[quantity(q).name] = e;
        }
        json corr = json::array();
        for (const UncCorrelation& c : unc->corr)
            corr.push_back({quantity(c.a).name, quantity(c.b).name, c.r});
        json j = {{"inputs", inputs}, {"correlations", corr}};
        if (unc->k > 0.0)
            j["coverage_factor"] = unc->k;
        else
            j["coverage"] = unc->p;
        if (unc->budget) j["budget"] = true;
        if (unc->mc >= 0)
            j["monte_carlo"] = {{"draws", unc->mc},
                                {"seed", unc->seed},
                                {"interval", unc->symmetric ? "symmetric" : "shortest"},
                                {"digits", unc->mc_digits}};
        m["uncertainty"] = j;
    }
    m["status_column"] = f.job.status_column;
    if (f.input != nullptr) {
        json cols = json::array();
        for (const InputColumn& c : f.input->columns) {
            json col = {{"header", c.header}};
            if (c.q) col["quantity"] = quantity(*c.q).name, col["unit"] = c.unit.label;
            cols.push_back(col);
        }
        m["input"] = {{"name", f.input->reader->name()},
                      {"sha256", f.input_sha256},
                      {"encoding", f.input->reader->encoding()},
                      {"separator", std::string(1, f.input->reader->delim())},
                      {"decimal", f.input->reader->decimal_comma() ? "comma" : "point"},
                      {"header_line", f.input->reader->header_line()},
                      {"preamble", f.input->reader->preamble()},
                      {"columns", cols}};
        if (f.lines != nullptr) {
            json runs = json::array();
            for (const auto& [first, count] : *f.lines)
                runs.push_back({first, count});
            m["input"]["lines"] = runs;
        }
    }
    m["rows"] = f.rows;
    const Format format = choose_format(f.settings.out);
    m["output"] = {{"format", format == Format::Json    ? "json"
                              : format == Format::Table ? "table"
                                                        : "csv"},
                   {"digits", f.settings.digits},
                   {"excel", f.settings.excel},
                   {"missing", f.settings.missing == Missing::Error  ? "error"
                               : f.settings.missing == Missing::Skip ? "skip"
                                                                     : "empty"}};
    if (!f.output_sha256.empty()) {
        m["output"]["sha256"] = f.output_sha256;
        if (f.row_digests != nullptr) {
            m["output"]["row_digest"] = "FNV-1a 32";
            m["output"]["row_digests"] = std::string(kDigestsHere);
        }
    }
    if (!f.groups_sha256.empty())
        m["groups"] = {{"name", utf8_path(native_path(f.groups_path).filename())},
                       {"sha256", f.groups_sha256}};
    m["arguments"] = f.settings.arguments;
    m["warnings"] = f.warnings;
    m["created"] = f.created;
    // Text from files is UTF-8 by now; anything else is replaced, not fatal.
    return json::parse(m.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

std::string meta_json(const MetaFacts& f, int indent) {
    nlohmann::json m = build_meta(f);
    m["seal"] = record_seal(m);
    return m.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

void write_meta(const MetaFacts& f, Sink& out) {
    nlohmann::json m = build_meta(f);
    auto digests = [&](Sha256& h) {
        f.row_digests->replay([&](std::string_view s) { h.update(s.data(), s.size()); });
    };
    if (f.row_digests != nullptr)
        m["seal"] = record_seal(m, digests);
    else
        m["seal"] = record_seal(m);
    const std::string text = m.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string at = "\"row_digests\": \"" + std::string(kDigestsHere) + "\"";
    const std::size_t p = f.row_digests != nullptr ? text.find(at) : std::string::npos;
    if (p == std::string::npos) {
        out.put(text);
    } else {
        out.put(std::string_view(text).substr(0, p + at.size() - kDigestsHere.size() - 1));
        f.row_digests->replay([&](std::string_view s) { out.put(s); });
        out.put(std::string_view(text).substr(p + at.size() - 1));
    }
    out.put("\n");
    out.flush();
}

std::string record_seal(const nlohmann::json& record, const std::function<void(Sha256&)>& digests) {
    nlohmann::json copy = record;
    copy.erase("seal");
    std::string text = copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    Sha256 h;
    const std::string at = "\"row_digests\":\"" + std::string(kDigestsHere) + "\"";
    const std::size_t p = digests ? text.find(at) : std::string::npos;
    if (p == std::string::npos) {
        h.update(text.data(), text.size());
    } else {
        const std::size_t head = p + at.size() - kDigestsHere.size() - 1;
        h.update(text.data(), head);
        digests(h);
        h.update(text.data() + p + at.size() - 1, text.size() - (p + at.size() - 1));
    }
    return h.hex();
}

}  // namespace kcli

// run.cpp - the single-state and the batch calculation.
#include "run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kavlon.h"

namespace kcli {

const char *status_name(std::int32_t status) {
    switch (status) {
    case StatusOk: return "StatusOk";
    case StatusInfoFailed: return "StatusInfoFailed";
    case StatusLFEModeInvalid: return "StatusLFEModeInvalid";
    case StatusLFEDivisorTooSmall: return "StatusLFEDivisorTooSmall";
    default: return "unknown status";
    }
}

const char *status_meaning(std::int32_t status) {
    switch (status) {
    case StatusOk: return "success";
    case StatusInfoFailed: return "the library's path or version information could not be read";
    case StatusLFEModeInvalid: return "the calibration mode is neither 0 nor 1";
    case StatusLFEDivisorTooSmall: return "the result divisor d is smaller in magnitude than 2^-52 or not a number";
    default: return "not a status of this library";
    }
}

namespace {

std::string where(const LineReader &r, long line, std::size_t col) {
    return r.name() + ":" + std::to_string(line) + ":" + std::to_string(col);
}

// Parses "p[hPa]" into the name and the unit text.
void split_header(std::string_view cell, std::string_view &name, std::string_view &unit, bool &ok) {
    cell = trim(cell);
    ok = true;
    unit = {};
    auto open = cell.find('[');
    if (open == std::string_view::npos) {
        name = cell;
        ok = cell.find(']') == std::string_view::npos;
        return;
    }
    name = trim(cell.substr(0, open));
    if (cell.back() != ']') {
        ok = false;
        return;
    }
    unit = trim(cell.substr(open + 1, cell.size() - open - 2));
}

std::string accepted_names(const std::vector<Q> &accepted) {
    std::string s;
    for (Q q : accepted) {
        if (!s.empty()) s += ", ";
        s += quantity(q).name;
    }
    return s;
}

// The output file: written aside and renamed over the target at the end, so
// that a failed run leaves no partial file.
class OutputFile {
public:
    explicit OutputFile(const std::string &path) : path_(path) {
        if (path_.empty()) {
            file_ = stdout;
            return;
        }
        temp_ = path_ + ".kavlon-partial";
        file_ = std::fopen(temp_.c_str(), "wb");
        if (file_ == nullptr) throw IoError("cannot write " + temp_ + ": " + std::strerror(errno));
    }
    ~OutputFile() {
        if (!temp_.empty()) {
            if (file_ != nullptr) std::fclose(file_);
            std::error_code ec;
            std::filesystem::remove(temp_, ec);
        }
    }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    std::FILE *file() { return file_; }
    void commit() {
        if (temp_.empty()) {
            if (std::fflush(stdout) != 0) throw IoError(std::string("cannot write the output: ") + std::strerror(errno));
            return;
        }
        std::FILE *f = file_;
        file_ = nullptr;
        if (std::fclose(f) != 0) throw IoError("cannot write " + temp_ + ": " + std::strerror(errno));
        std::error_code ec;
        std::filesystem::rename(temp_, path_, ec);
        if (ec) throw IoError("cannot rename " + temp_ + " to " + path_ + ": " + ec.message());
        temp_.clear();
    }

private:
    std::string path_, temp_;
    std::FILE *file_ = nullptr;
};

Format choose_format(const OutputSpec &out) {
    if (out.format) return *out.format;
    auto ends = [&](const char *ext) {
        std::size_t n = std::strlen(ext);
        return out.path.size() > n && out.path.compare(out.path.size() - n, n, ext) == 0;
    };
    if (ends(".csv")) return Format::Csv;
    if (ends(".json")) return Format::Json;
    return Format::Table;
}

// Plausibility warnings: the first case of each quantity in full, then a
// count at the end.
class Warnings {
public:
    explicit Warnings(const std::string &command) : command_(command) {}
    void check(Q q, double si, const std::string &place, const std::string &hint) {
        if (!quantity(q).plausibility) return;
        std::string slip = unit_slip(q, si);
        if (slip.empty()) return;
        auto i = static_cast<std::size_t>(q);
        if (count_[i]++ == 0) {
            char num[40];
            std::string v(num, format_double(num, si));
            std::string unit = quantity(q).kind == Kind::Humidity ? "" : std::string(" ") + find_unit(q, "")->label;
            std::fprintf(stderr, "%s: warning: %s%s = %s%s is %s %s; computed anyway\n", command_.c_str(),
                         place.c_str(), quantity(q).name, v.c_str(), unit.c_str(), slip.c_str(), hint.c_str());
        }
    }
    void summary() const {
        for (int i = 0; i < Q_count; ++i)
            if (count_[static_cast<std::size_t>(i)] > 1)
                std::fprintf(stderr, "%s: warning: %s implausible in %ld rows\n", command_.c_str(),
                             quantity(static_cast<Q>(i)).name, count_[static_cast<std::size_t>(i)]);
    }

private:
    std::string command_;
    std::array<long, Q_count> count_{};
};

// The unit that a slip most likely left out, written as an option value and
// as a header unit; null for quantities without a likely slip.
struct SlipUnit {
    const char *value;
    const char *header;
};
const SlipUnit *slip_unit(Q q) {
    static constexpr SlipUnit pressure{"1013.25hPa", "hPa"}, temperature{"20C", "C"},
        humidity{"50%", "%"};
    switch (quantity(q).kind) {
    case Kind::Pressure: return &pressure;
    case Kind::Temperature: return &temperature;
    case Kind::Humidity: return &humidity;
    default: return nullptr;
    }
}

std::string slip_hint_option(Q q) {
    const SlipUnit *u = slip_unit(q);
    if (u == nullptr) return {};
    return std::string("(give the unit: --") + quantity(q).name + " " + u->value + ")";
}

std::string slip_hint_column(Q q) {
    const SlipUnit *u = slip_unit(q);
    if (u == nullptr) return {};
    return std::string("(name the unit in the header: ") + quantity(q).name + "[" + u->header + "])";
}

}  // namespace

Input open_input(const std::string &path, const std::vector<Q> &accepted, const std::vector<std::string> &pass,
                 const std::string &command) {
    Input in;
    in.reader = std::make_unique<LineReader>(path);
    std::string_view line;
    do {
        if (!in.reader->next(line)) throw InputError(in.reader->name() + ": no header line (the input is empty)");
    } while (trim(line).empty());
    const long hl = in.reader->line_number();
    bool comma = line.find(',') != std::string_view::npos;
    if (!comma && line.find(';') != std::string_view::npos) in.delim = ';';
    else if (!comma && line.find('\t') != std::string_view::npos) in.delim = '\t';
    std::vector<std::string_view> cells;
    split_fields(line, in.delim, cells);
    std::vector<bool> passed(pass.size(), false);
    for (std::string_view cell : cells) {
        auto col = static_cast<std::size_t>(cell.data() - line.data()) + 1;
        std::string_view name, unit;
        bool ok = false;
        split_header(cell, name, unit, ok);
        InputColumn c;
        c.header = std::string(trim(cell));
        auto p = std::find(pass.begin(), pass.end(), std::string(trim(cell)));
        if (p == pass.end()) p = std::find(pass.begin(), pass.end(), std::string(name));
        if (p != pass.end()) {
            passed[static_cast<std::size_t>(p - pass.begin())] = true;
        } else {
            if (!ok)
                throw InputError(where(*in.reader, hl, col) + ": column header '" + c.header +
                                 "' is not of the form name or name[unit]");
            auto q = quantity_by_name(name);
            if (!q || std::find(accepted.begin(), accepted.end(), *q) == accepted.end())
                throw InputError(where(*in.reader, hl, col) + ": unknown column '" + std::string(name) + "'; " +
                                 command + " reads " + accepted_names(accepted) + " (--pass " + std::string(name) +
                                 " carries a column through unchanged)");
            auto u = find_unit(*q, unit);
            if (!u)
                throw InputError(where(*in.reader, hl, col) + ": unit '" + std::string(unit) + "' does not fit " +
                                 quantity(*q).meaning + " " + quantity(*q).name + " (" + unit_list(*q) + ")");
            for (const InputColumn &other : in.columns)
                if (other.q == q)
                    throw InputError(where(*in.reader, hl, col) + ": column " + quantity(*q).name + " appears twice");
            c.q = q;
            c.unit = *u;
        }
        in.columns.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < pass.size(); ++i)
        if (!passed[i]) throw InputError("--pass " + pass[i] + ": " + in.reader->name() + " has no such column");
    return in;
}

int run(const Job &job, const std::array<std::optional<Given>, Q_count> &given, Input *input, const OutputSpec &out) {
    Warnings warnings(job.command);
    double in[Q_count] = {};
    for (Q q : job.inputs) {
        const auto &g = given[static_cast<std::size_t>(q)];
        if (!g) continue;
        double si = to_si(g->unit, g->raw);
        in[q] = job.practical ? g->raw : si;
        warnings.check(q, si, "--", slip_hint_option(q));
    }

    // Columns: the input columns (batch) or the given options (one state),
    // then the results.
    std::vector<Column> columns;
    if (input != nullptr) {
        for (const InputColumn &c : input->columns) {
            std::string name = c.header;
            if (c.q) name = quantity(*c.q).name;
            columns.push_back({c.header, name, c.q ? c.unit.label : ""});
        }
    } else {
        for (Q q : job.inputs) {
            const auto &g = given[static_cast<std::size_t>(q)];
            std::string label = g->unit.label;
            std::string header = quantity(q).name;
            if (quantity(q).kind != Kind::Mode && quantity(q).kind != Kind::Number) header += "[" + label + "]";
            else label.clear();
            columns.push_back({header, quantity(q).name, label});
        }
    }
    const std::size_t first_new = columns.size();
    for (const Column &c : job.results) columns.push_back(c);
    if (job.status_column) columns.push_back({"status", "status", ""});

    OutputFile file(out.path);
    Sink sink(file.file());
    Writer writer(choose_format(out), sink, input ? input->delim : ',', input == nullptr);
    writer.begin(columns);

    std::vector<Cell> cells(columns.size(), Cell{Cell::Empty, {}, 0.0});
    const std::size_t nres = job.results.size();
    double res[4] = {};
    long failed = 0;
    auto emit = [&](std::string_view raw, long ln) {
        std::int32_t status = job.fn(in, res);
        for (std::size_t i = 0; i < nres; ++i)
            cells[first_new + i] = status == 0 ? Cell{Cell::Number, {}, res[i]} : Cell{Cell::Empty, {}, 0.0};
        if (job.status_column) cells[first_new + nres] = Cell{Cell::Number, {}, static_cast<double>(status)};
        if (status != 0) {
            std::string place = ln > 0 ? input->reader->name() + ":" + std::to_string(ln) + ": " : std::string();
            if (failed++ < 20)
                std::fprintf(stderr, "%s: %s%s returned %s (%d): %s\n", job.command.c_str(), place.c_str(),
                             job.export_name, status_name(status), static_cast<int>(status), status_meaning(status));
        }
        writer.row(raw, first_new, cells);
    };

    if (input == nullptr) {
        std::size_t i = 0;
        for (Q q : job.inputs) {
            const auto &g = given[static_cast<std::size_t>(q)];
            cells[i++] = Cell{Cell::Input, g->text, g->raw};
        }
        emit({}, 0);
    } else {
        LineReader &r = *input->reader;
        const auto &cols = input->columns;
        std::vector<std::string_view> fields;
        fields.reserve(cols.size() + 1);
        const bool raw_copy = choose_format(out) == Format::Csv;
        std::string_view line;
        while (r.next(line)) {
            if (trim(line).empty()) continue;
            split_fields(line, input->delim, fields);
            const long ln = r.line_number();
            if (fields.size() != cols.size())
                throw InputError(where(r, ln, 1) + ": " + std::to_string(fields.size()) + " fields, the header has " +
                                 std::to_string(cols.size()));
            for (std::size_t j = 0; j < cols.size(); ++j) {
                const InputColumn &c = cols[j];
                if (!c.q) {
                    cells[j] = Cell{Cell::Text, fields[j], 0.0};
                    continue;
                }
                const Q q = *c.q;
                double raw;
                if (quantity(q).kind == Kind::Mode) {
                    auto m = parse_int(fields[j]);
                    if (!m) {
                        auto col = static_cast<std::size_t>(fields[j].data() - line.data()) + 1;
                        throw InputError(where(r, ln, col) + ": column mode: cannot read '" +
                                         std::string(trim(fields[j])) + "' as an integer (0 or 1)");
                    }
                    raw = *m;
                } else {
                    auto v = parse_number(fields[j]);
                    if (!v) {
                        auto col = static_cast<std::size_t>(fields[j].data() - line.data()) + 1;
                        std::string_view t = trim(fields[j]);
                        throw InputError(where(r, ln, col) + ": column " + c.header + ": " +
                                         (t.empty() ? std::string("missing value")
                                                    : "cannot read '" + std::string(t) + "' as a number"));
                    }
                    raw = *v;
                }
                double si = to_si(c.unit, raw);
                in[q] = job.practical ? raw : si;
                if (quantity(q).plausibility && !unit_slip(q, si).empty())
                    warnings.check(q, si, r.name() + ":" + std::to_string(ln) + ": ", slip_hint_column(q));
                cells[j] = Cell{Cell::Input, trim(fields[j]), raw};
            }
            emit(raw_copy ? line : std::string_view(), ln);
        }
    }
    writer.end();
    file.commit();
    warnings.summary();
    if (failed > 20)
        std::fprintf(stderr, "%s: %ld states in all returned a non-zero status\n", job.command.c_str(), failed);
    return failed ? 3 : 0;
}

}  // namespace kcli

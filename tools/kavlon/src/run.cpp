// run.cpp - the single-state and the batch calculation: each row is read
// (read_row), computed (compute_row) and written (write_row).  Where the
// library's vector kernels are built and the job's export has one, the
// batch reads a block of rows, computes their results together
// (blocks.h) and then writes each row as it would have written it alone.
#include "run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "commit.h"
#include "files.h"
#include "kavlon.h"
#include "meta.h"
#include "status_texts.h"
#include "text.h"

#ifdef KAVLON_TOOL_KERNELS
#include <exception>
#include <span>

#include "blocks.h"
#endif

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

namespace {

std::string where(const CsvReader& r, long line, std::size_t col) {
    return r.name() + ":" + std::to_string(line) + ":" + std::to_string(col);
}

// A column header and the unit in it, as loggers write them:
//   "p[hPa]", "Feuchte [%rF]"            name[unit]
//   "Abs Pres, kPa (LGR S/N: 1234)"      name, unit (sensor)   (HOBOware)
//   "Celsius(°C)", "Humidity(%rh)"       name(unit)            (EasyLog)
// Returns false when the text is none of these forms.
bool split_header(std::string_view cell, std::string_view& name, std::string_view& unit) {
    cell = trim(cell);
    unit = {};
    auto open = cell.find('[');
    if (open != std::string_view::npos) {
        name = trim(cell.substr(0, open));
        if (cell.back() != ']') return false;
        unit = trim(cell.substr(open + 1, cell.size() - open - 2));
        return unit.find_first_of("[]") == std::string_view::npos;
    }
    if (cell.find(']') != std::string_view::npos) {
        name = cell;
        return false;
    }
    std::string_view body = cell;
    auto comma = body.find(", ");
    if (comma != std::string_view::npos) {
        // name, unit (sensor)
        std::string_view rest = trim(body.substr(comma + 2));
        auto paren = rest.find('(');
        if (paren != std::string_view::npos) rest = trim(rest.substr(0, paren));
        name = trim(body.substr(0, comma));
        unit = rest;
        return !unit.empty() && unit.find_first_of(",()") == std::string_view::npos;
    }
    auto paren = body.find('(');
    if (paren != std::string_view::npos && body.back() == ')' && paren > 0) {
        name = trim(body.substr(0, paren));
        unit = trim(body.substr(paren + 1, body.size() - paren - 2));
        return unit.find_first_of("()") == std::string_view::npos;
    }
    name = cell;
    return true;
}

// A logger's unit text as the unit table spells it: "%rh", "%rF", "% r.F."
// are percent; "ºC" (ordinal sign) and "deg C" are degrees Celsius.
std::string unit_spelling(std::string_view u) {
    std::string t(trim(u));
    std::string low;
    for (char c : t)
        if (c != ' ') low.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    if (low == "%rh" || low == "%rf" || low == "%r.f." || low == "%r.h." || low == "%rel" ||
        low == "%relf")
        return "%";
    if (low ==
            "\xC2\xBA"
            "c" ||
        low == "degc" || low == "deg.c")
        return "\xC2\xB0"
               "C";
    if (low ==
        "\xC2\xB0"
        "c")
        return "\xC2\xB0"
               "C";
    return t;
}

// Quantity names in loggers' headers, English and German, for p, T and rh.
std::optional<Q> quantity_alias(std::string_view name) {
    std::string low;
    for (char c : trim(name))
        low.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    static const char* const p[] = {"pres",
                                    "pressure",
                                    "abs pres",
                                    "abs pressure",
                                    "absolute pressure",
                                    "barometric pressure",
                                    "air pressure",
                                    "druck",
                                    "luftdruck",
                                    "absolutdruck"};
    static const char* const t[] = {"temp",     "temperature",     "temperatur",    "celsius",
                                    "air temp", "air temperature", "lufttemperatur"};
    static const char* const rh[] = {"rh",
                                     "humidity",
                                     "relative humidity",
                                     "rel. humidity",
                                     "rel humidity",
                                     "feuchte",
                                     "luftfeuchte",
                                     "luftfeuchtigkeit",
                                     "rel. feuchte",
                                     "relative feuchte",
                                     "rel. luftfeuchte",
                                     "relative luftfeuchte",
                                     "rf",
                                     "r.f."};
    for (const char* a : p)
        if (low == a) return Q_p;
    for (const char* a : t)
        if (low == a) return Q_T;
    for (const char* a : rh)
        if (low == a) return Q_rh;
    return std::nullopt;
}

// --map QUANTITY=PATTERN: '*' any text, '?' one character.
bool glob_match(std::string_view pat, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pat.size() && (pat[p] == '?' || pat[p] == text[t]))
            ++p, ++t;
        else if (p < pat.size() && pat[p] == '*')
            star = p++, mark = t;
        else if (star != std::string_view::npos)
            p = star + 1, t = ++mark;
        else
            return false;
    }
    while (p < pat.size() && pat[p] == '*')
        ++p;
    return p == pat.size();
}

std::string accepted_names(const std::vector<Q>& accepted) {
    std::string s;
    for (Q q : accepted) {
        if (!s.empty()) s += ", ";
        s += quantity(q).name;
    }
    return s;
}

std::string number_text(double v) {
    char buf[48];
    return std::string(buf, format_double(buf, v));
}

// Warnings: printed at once or (per column) at the end with a count; with
// --strict each is an error instead.  All are kept for the run's record.
class Warnings {
  public:
    Warnings(const std::string& command, bool strict) : command_(command), strict_(strict) {}
    // tail: what the warning adds ("; computed anyway"), left out under --strict.
    void warn(const std::string& msg, const std::string& tail = {}) {
        if (strict_) throw InputError(msg + " (--strict makes this an error)");
        std::fprintf(stderr, "%s: warning: %s%s\n", command_.c_str(), msg.c_str(), tail.c_str());
        all_.push_back(msg + tail);
    }
    const std::vector<std::string>& all() const { return all_; }

  private:
    std::string command_;
    bool strict_;
    std::vector<std::string> all_;
};

std::string slip_option_message(Q q, const Given& g, const Slip& s) {
    std::string opt = std::string("--") + quantity(q).name;
    std::string unit = quantity(q).kind == Kind::Humidity && !g.v.unit_given
                           ? ""
                           : std::string(" ") + g.v.unit.label;
    std::string fix = s.unit.empty()  ? std::string()
                      : s.unit == "1" ? " (give it without a unit: " + opt + " " + g.v.number + ")"
                                      : " (give the unit: " + opt + " " + g.v.number + s.unit + ")";
    return opt + " = " + g.v.number + unit + " is " + s.condition + ": " + s.question + fix;
}

// Per column: the count of rows whose value looks like a unit slip.
struct ColumnSlip {
    long count = 0;
    std::string first;  // place and value of the first
    Slip slip;
};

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

std::string now_utc() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string side_path(const std::string& path, const char* suffix) {
    if (suffix[0] == '.' && suffix[1] == 'g') {
        // F.csv -> F.groups.csv
        auto dot = path.rfind('.');
        auto slash = path.find_last_of("/\\");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            return path.substr(0, dot) + ".groups" + path.substr(dot);
        return path + ".groups";
    }
    return path + suffix;
}

class Batch {
  public:
    Batch(const Job& job, const GivenSet& given, Input* input, const Settings& s)
        : job_(job), given_(given), input_(input), s_(s), warnings_(job.command, s.strict) {}

    int go();

  private:
    bool read_row(const Record& r);
    void compute_row(bool computed = false);
    void write_row(std::string_view raw, long line);
#ifdef KAVLON_TOOL_KERNELS
    void run_blocks(ComputeBlock block, bool raw_copy);
#endif
    void row_fault(const std::string& msg);
    void finish_warnings();
    void write_groups(Sink& sink, const Style& style, bool to_json, std::string& json);

    const Job& job_;
    const GivenSet& given_;
    Input* input_;
    const Settings& s_;
    Warnings warnings_;
    Style style_;
    double in_[Q_count] = {};
    double res_[4] = {};
    // uncertainty: the SI inputs of the engine, the units of the inputs, the
    // row's u, U and k, and what each column after first_new_ holds
    bool unc_ = false;
    double si_[Q_count] = {};
    Unit units_[Q_count] = {};
    UncRow urow_;
    UncSettings row_unc_;  // the settings with this row's uncertainty columns
    struct Slot {
        enum What { Result, U, Expanded, K, Status } what;
        std::size_t i;
    };
    std::vector<Slot> slots_;
    std::string budgets_;  // JSON: one budget per row
    std::int32_t status_ = 0;
    std::vector<Column> columns_;
    std::vector<Cell> cells_;
    std::size_t first_new_ = 0;
    std::unique_ptr<Writer> writer_;
    std::vector<ColumnSlip> slips_;
    std::vector<std::string> expected_;  // verify: the file's text of each result
    long rows_ = 0, failed_ = 0, nonfinite_ = 0, faulty_ = 0, differ_ = 0;
    std::string first_fault_;
    bool row_ok_ = true;
    // short rows, event rows, --fill-down, the decimal mark
    bool short_row_ = false, event_row_ = false, filled_ = false, decided_ = true,
         convert_pass_ = false;
    long short_rows_ = 0, events_ = 0;
    std::string first_short_, first_event_;
    std::vector<bool> fill_;
    bool in_comma_ = false;  // the input's decimal mark
    std::pair<double, double> range_[2] = {{1e300, -1e300}, {1e300, -1e300}};  // T in C, rh in %
    long line_ = 0;
    bool json_ = false;
    std::string event_;
    std::vector<std::string> fill_text_;
    void decide_decimal(const Record& r, std::size_t n);
    std::string event_text(const Record& r, std::size_t n) const;
    // the record: the digest of each row written, the input lines of the rows
    bool digests_on_ = false;
    std::string digests_;
    std::vector<std::pair<long, long>> lines_;
    // groups
    long group_col_ = -1;
    std::vector<std::size_t> stat_cols_;
    std::vector<double> stat_v_;
    std::vector<bool> stat_p_;
    Groups groups_;
};

void Batch::row_fault(const std::string& msg) {
    if (s_.missing == Missing::Error || s_.strict)
        throw InputError(msg + (s_.strict && s_.missing != Missing::Error
                                    ? " (--strict makes this an error)"
                                    : ""));
    if (row_ok_ && event_row_) {
        if (events_++ == 0)
            first_event_ = input_->reader->name() + ":" + std::to_string(line_) + ": " + event_;
    } else if (row_ok_ && faulty_++ == 0)
        first_fault_ = msg;  // rows, not cells
    row_ok_ = false;
}

bool Batch::read_row(const Record& r) {
    CsvReader& rd = *input_->reader;
    const auto& cols = input_->columns;
    std::size_t n = r.fields.size();
    while (n > cols.size() && trim(r.fields[n - 1]).empty())
        --n;  // Excel's trailing ";;"
    if (n > cols.size())
        throw InputError(where(rd, r.line, 1) + ": " + std::to_string(n) +
                         " fields, the header has " + std::to_string(cols.size()));
    // A short row: its missing trailing cells are empty (a logger writes
    // its serial number on the first row only).
    short_row_ = n < cols.size();
    if (short_row_ && short_rows_++ == 0)
        first_short_ = where(rd, r.line, 1) + ": " + std::to_string(n) +
                       " fields, the header has " + std::to_string(cols.size());
    // An event row ("Logged", "Stopped"): no number in any quantity's cell.
    bool numbers = false;
    for (std::size_t j = 0; j < n && !numbers; ++j)
        numbers = cols[j].q && !trim(r.fields[j]).empty();
    event_row_ = !numbers;
    line_ = r.line;
    if (event_row_) event_ = event_text(r, n);
    if (!decided_) decide_decimal(r, n);
    convert_pass_ = !json_ && style_.number.comma != in_comma_;
    row_ok_ = true;
    filled_ = false;
    for (std::size_t j = 0; j < cols.size(); ++j) {
        const InputColumn& c = cols[j];
        std::string_view f = j < n ? r.fields[j] : std::string_view();
        if (!fill_.empty() && fill_[j]) {
            // --fill-down: an empty cell takes the text above it.
            if (trim(f).empty()) {
                f = fill_text_[j];
                filled_ = filled_ || !f.empty();
            } else
                fill_text_[j] = std::string(f);
        }
        if (c.expected >= 0) {
            expected_[static_cast<std::size_t>(c.expected)] = std::string(trim(f));
            cells_[j] = Cell{Cell::Text, f, 0.0};
            continue;
        }
        if (c.u_of) {
            // An uncertainty is a difference: no offset of the Celsius scale.
            const std::optional<double> v = parse_number(f, rd.decimal_comma());
            const std::string_view t = trim(f);
            const double si = !v ? 0.0 : c.unit.op == Op::Add ? *v : to_si(c.unit, *v);
            if (!v || !(si >= 0.0) || !std::isfinite(si)) {
                std::size_t col = (j == 0 ? 0 : r.ends[j - 1] + 1) + 1;
                row_fault(where(rd, r.line, col) + ": column " + clean(c.header) + ": " +
                          (t.empty() ? std::string("missing value")
                           : !v      ? "cannot read " + echo(t) + " as a number"
                                     : "an uncertainty is a finite number, 0 or more"));
                cells_[j] = Cell{Cell::Empty, {}, 0.0};
                continue;
            }
            row_unc_.u[static_cast<std::size_t>(*c.u_of)]->si = si;
            cells_[j] = Cell{Cell::Input, t, *v};
            continue;
        }
        if (!c.q) {
            // A number carried through is written in the output's decimal mark.
            std::optional<double> v;
            if (convert_pass_ && !trim(f).empty()) v = parse_number(f, rd.decimal_comma());
            cells_[j] = v ? Cell{Cell::Input, trim(f), *v} : Cell{Cell::Text, f, 0.0};
            continue;
        }
        const Q q = *c.q;
        double raw;
        std::optional<double> v;
        if (quantity(q).kind == Kind::Mode) {
            auto m = parse_int(f);
            if (m) v = *m;
        } else
            v = parse_number(f, rd.decimal_comma());
        std::string_view t = trim(f);
        if (!v) {
            std::size_t col = (j == 0 ? 0 : r.ends[j - 1] + 1) + 1;
            std::string what = t.empty() ? "missing value"
                               : quantity(q).kind == Kind::Mode
                                   ? "cannot read " + echo(t) + " as an integer (0 or 1)"
                                   : "cannot read " + echo(t) + " as a number";
            if (t.empty() && event_row_)
                what += " (a row without numbers, an event such as " + event_ +
                        "? --missing skip leaves such rows out)";
            else if (t.empty() && j >= n)
                what += " (the row has " + std::to_string(n) + " fields, the header " +
                        std::to_string(cols.size()) + ")";
            row_fault(where(rd, r.line, col) + ": column " + clean(c.header) + ": " + what);
            cells_[j] = Cell{Cell::Empty, {}, 0.0};
            continue;
        }
        raw = *v;
        double si = to_si(c.unit, raw);
        in_[q] = job_.practical ? raw : si;
        if (auto slip = unit_slip(q, c.unit, c.unit_given, raw, si)) {
            ColumnSlip& cs = slips_[j];
            std::string value = std::string(t);
            if (quantity(q).kind != Kind::Humidity || c.unit_given)
                value += std::string(" ") + c.unit.label;
            if (cs.count++ == 0) {
                cs.slip = *slip;
                cs.first = rd.name() + ":" + std::to_string(r.line) + ": " + value;
                if (s_.strict && !slip->all_rows)
                    warnings_.warn(rd.name() + ":" + std::to_string(r.line) + ": column " +
                                   clean(c.header) + ": " + value + " is " + slip->condition +
                                   ": " + slip->question);
            }
        }
        if (q == Q_T || q == Q_rh) {
            // For the swapped-columns check: T in C, rh in %.
            double v2 = q == Q_T ? si - 273.15 : si * 100.0;
            auto& rg = range_[q == Q_T ? 0 : 1];
            rg.first = std::min(rg.first, v2);
            rg.second = std::max(rg.second, v2);
        }
        cells_[j] = Cell{Cell::Input, t, raw};
    }
    return row_ok_;
}

// The event of a row without numbers: its last text that is no number
// (loggers write "Logged", "Stopped" into columns of their own at the end).
std::string Batch::event_text(const Record& r, std::size_t n) const {
    for (std::size_t j = n; j-- > 0;) {
        std::string_view t = trim(r.fields[j]);
        if (!t.empty() && !parse_number(t, true)) return echo(t);
    }
    return "'Logged'";
}

// The output's decimal mark follows the input's: with ';' or tab
// separators the mark is read from the first data row's numbers (a
// decimal point in Excel's "Unicode text" of an English Excel).
void Batch::decide_decimal(const Record& r, std::size_t n) {
    bool comma = false, point = false;
    for (std::size_t j = 0; j < n; ++j) {
        if (!input_->columns[j].q) continue;
        std::string_view t = trim(r.fields[j]);
        comma = comma || t.find(',') != std::string_view::npos;
        point = point || t.find('.') != std::string_view::npos;
    }
    if (!comma && !point) return;  // integers only: the next row decides
    decided_ = true;
    if (point && !comma) {
        style_.number.comma = false;
        in_comma_ = false;
        if (writer_) writer_->set_comma(false);
    }
}

// computed: status_ and res_ hold the row's results already (its block's);
// otherwise the export computes them now.
void Batch::compute_row(bool computed) {
    if (!row_ok_) {
        for (std::size_t i = 0; i < slots_.size(); ++i)
            cells_[first_new_ + i] = Cell{Cell::Empty, {}, 0.0};
        if (unc_ && s_.unc->budget) budgets_ += budgets_.empty() ? "null" : ",\nnull";
        return;
    }
    if (!computed) status_ = job_.fn(in_, res_);
    if (unc_ && status_ == 0) {
        for (Q q : job_.inputs)
            si_[q] = job_.practical ? to_si(units_[q], in_[q]) : in_[q];
        urow_ = UncRow{};
        s_.unc_fn(job_, si_, row_unc_, s_.unc->budget, urow_);
        if (s_.unc->budget) {
            if (!budgets_.empty()) budgets_ += ",\n";
            budgets_ += urow_.json.empty() ? "null" : urow_.json;
        }
    } else if (unc_ && s_.unc->budget)
        budgets_ += budgets_.empty() ? "null" : ",\nnull";
    for (std::size_t c = 0; c < slots_.size(); ++c) {
        const Slot& slot = slots_[c];
        Cell& cell = cells_[first_new_ + c];
        if (slot.what == Slot::Status) {
            cell = Cell{Cell::Number, {}, static_cast<double>(status_)};
            continue;
        }
        if (status_ != 0) {
            cell = Cell{Cell::Empty, {}, 0.0};
            continue;
        }
        const ResultColumn& rc = job_.results[slot.i];
        double v = slot.what == Slot::Result     ? res_[slot.i]
                   : slot.what == Slot::U        ? urow_.u[slot.i]
                   : slot.what == Slot::Expanded ? urow_.U[slot.i]
                                                 : urow_.k[slot.i];
        if (slot.what != Slot::K && rc.out.per_si != rc.unit.per_si)
            v = v / rc.unit.per_si * rc.out.per_si;
        cell = Cell{Cell::Number, {}, v};
        if (!std::isfinite(v)) ++nonfinite_;
    }
}

void Batch::write_row(std::string_view raw, long line) {
    if (status_ != 0 && row_ok_) {
        std::string place =
            line > 0 ? input_->reader->name() + ":" + std::to_string(line) + ": " : std::string();
        if (failed_++ < 20)
            std::fprintf(stderr, "%s: %s%s returned %s (%d): %s\n", job_.command.c_str(),
                         place.c_str(), job_.export_name, status_name(status_),
                         static_cast<int>(status_), status_meaning(status_));
    }
    if (group_col_ >= 0) {
        for (std::size_t i = 0; i < stat_cols_.size(); ++i) {
            const Cell& c = cells_[stat_cols_[i]];
            stat_p_[i] = c.type == Cell::Input || c.type == Cell::Number;
            stat_v_[i] = c.v;
        }
        groups_.add(trim(cells_[static_cast<std::size_t>(group_col_)].text), stat_v_, stat_p_);
    }
    if (s_.verify) {
        // Each result as the run that wrote the file would have written it.
        const std::size_t nres = slots_.size();
        for (std::size_t i = 0; i < nres; ++i) {
            const Cell& c = cells_[first_new_ + i];
            std::string mine;
            if (c.type == Cell::Number) {
                char buf[48];
                mine.assign(buf, format_double(buf, c.v, style_.number));
            }
            if (mine != expected_[i]) {
                if (differ_ < 20)
                    std::fprintf(stderr,
                                 "kavlon verify: %s:%ld: %s: the file has %s, recomputed %s\n",
                                 input_->reader->name().c_str(), line,
                                 clean(columns_[first_new_ + i].header).c_str(),
                                 echo(expected_[i]).c_str(), echo(mine).c_str());
                ++differ_;
                break;
            }
        }
        ++rows_;
        return;
    }
    writer_->row(raw, first_new_, cells_);
    if (digests_on_) {
        static const char hex[] = "0123456789abcdef";
        std::uint32_t d = writer_->last_digest();
        char buf[8];
        for (int i = 7; i >= 0; --i, d >>= 4)
            buf[i] = hex[d & 15];
        digests_.append(buf, 8);
        if (!lines_.empty() && lines_.back().first + lines_.back().second == line)
            ++lines_.back().second;
        else
            lines_.emplace_back(line, 1);
    }
    ++rows_;
}

void Batch::write_groups(Sink& sink, const Style& style, bool to_json, std::string& json) {
    const auto& cols = columns_;
    std::vector<Column> gc;
    const Column& key = cols[static_cast<std::size_t>(group_col_)];
    gc.push_back({key.header, key.name, key.unit});
    gc.push_back({"n", "n", ""});
    for (std::size_t i : stat_cols_) {
        const Column& c = cols[i];
        gc.push_back({c.header + " mean", c.name + "_mean", c.unit});
        gc.push_back({c.header + " sd", c.name + "_sd", c.unit});
    }
    if (to_json) {
        json = "\"groups\": [";
        for (std::size_t g = 0; g < groups_.keys_.size(); ++g) {
            json += g ? ",\n  {" : "\n  {";
            json_string(json, gc[0].name);
            json += ": ";
            json_string(json, groups_.keys_[g]);
            json += ", \"n\": " + std::to_string(groups_.rows_[g]);
            for (std::size_t i = 0; i < stat_cols_.size(); ++i) {
                const auto& st = groups_.stats_[g][i];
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
        json += groups_.keys_.empty() ? "]" : "\n]";
        return;
    }
    Writer w(style, sink, false);
    w.begin(gc);
    std::vector<Cell> cells(gc.size(), Cell{Cell::Empty, {}, 0.0});
    for (std::size_t g = 0; g < groups_.keys_.size(); ++g) {
        cells[0] = Cell{Cell::Text, groups_.keys_[g], 0.0};
        cells[1] = Cell{Cell::Number, {}, static_cast<double>(groups_.rows_[g])};
        for (std::size_t i = 0; i < stat_cols_.size(); ++i) {
            const auto& st = groups_.stats_[g][i];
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

void Batch::finish_warnings() {
    if (input_ != nullptr) {
        for (std::size_t j = 0; j < slips_.size(); ++j) {
            const ColumnSlip& cs = slips_[j];
            if (cs.count == 0) continue;
            const InputColumn& c = input_->columns[j];
            const char* name = quantity(*c.q).name;
            if (cs.slip.all_rows && cs.count != rows_) continue;
            std::string fix = c.mapped
                                  ? std::string("--unit ") + name + "=" + cs.slip.unit
                                  : std::string("name the unit in the header: ") + name + "[" +
                                        cs.slip.unit + "], or --unit " + name + "=" + cs.slip.unit;
            if (cs.slip.unit.empty()) {
                warnings_.warn("column " + clean(c.header) + ": " + std::to_string(cs.count) +
                                   " of " + std::to_string(rows_) + " rows " + cs.slip.condition +
                                   " (the first: " + cs.first + "): " + cs.slip.question,
                               "; computed anyway");
                continue;
            }
            warnings_.warn("column " + clean(c.header) + ": " + std::to_string(cs.count) + " of " +
                               std::to_string(rows_) + " rows " + cs.slip.condition +
                               " (the first: " + cs.first + "): " + cs.slip.question + " (" + fix +
                               ")",
                           "; computed anyway");
        }
    }
    if (input_ != nullptr && rows_ > 0 && range_[0].first <= range_[0].second &&
        range_[1].first <= range_[1].second) {
        // A T column that reads like a humidity in % (30 to 100) beside an
        // rh column that reads like a room temperature in C (0 to 30):
        // the columns were swapped.
        const auto &t = range_[0], &h = range_[1];
        if (t.first >= 30.0 && t.second <= 100.0 && h.first >= 0.0 && h.second <= 30.0) {
            std::string tn, hn;
            for (const InputColumn& c : input_->columns) {
                if (c.q == Q_T) tn = clean(c.header);
                if (c.q == Q_rh) hn = clean(c.header);
            }
            warnings_.warn("columns " + tn + " and " + hn + " look swapped: " + tn + " holds " +
                               number_text(t.first) + " to " + number_text(t.second) +
                               " C, like a humidity in %, and " + hn + " " + number_text(h.first) +
                               " to " + number_text(h.second) + " %, like a temperature in C",
                           "; computed anyway");
        }
    }
    if (short_rows_ > 0)
        std::fprintf(stderr,
                     "%s: note: %ld %s shorter than the header, the missing cells taken as empty "
                     "(the first: %s)\n",
                     job_.command.c_str(), short_rows_, short_rows_ == 1 ? "row" : "rows",
                     first_short_.c_str());
    if (events_ > 0)
        warnings_.warn(std::to_string(events_) + (events_ == 1 ? " event row" : " event rows") +
                       " without numbers " +
                       (s_.missing == Missing::Skip
                            ? "left out (--missing skip)"
                            : "written with empty results (--missing empty)") +
                       "; the first: " + first_event_);
    if (faulty_ > 0)
        warnings_.warn(std::to_string(faulty_) + (faulty_ == 1 ? " row" : " rows") +
                       " with an empty or unreadable cell " +
                       (s_.missing == Missing::Skip
                            ? "left out (--missing skip)"
                            : "written with empty results (--missing empty)") +
                       "; the first: " + first_fault_);
    if (nonfinite_ > 0)
        warnings_.warn(std::to_string(nonfinite_) +
                       (nonfinite_ == 1 ? " result is" : " results are") +
                       " not finite (written as nan, inf or -inf; null in JSON)");
}

int Batch::go() {
    const std::string created = now_utc();
    const Format format = choose_format(s_.out);
    style_.format = format;
    style_.excel = s_.excel && format == Format::Csv;
    // One decimal mark in the whole file: --decimal, else Excel's comma
    // (--excel), else the input's; the separator is the input's unless a
    // decimal comma would meet ',' separators.
    in_comma_ = input_ != nullptr && input_->reader->decimal_comma();
    bool comma = s_.decimal == 2 || (s_.decimal == 0 && (s_.excel || in_comma_));
    style_.delim = s_.excel ? ';' : input_ ? input_->reader->delim() : ',';
    if (comma && style_.delim == ',') style_.delim = ';';
    style_.number = NumberFormat{s_.digits, comma};
    // With ';' or tab the first data row tells the input's mark.
    decided_ = !(input_ != nullptr && in_comma_ && s_.decimal == 0 && !s_.excel);
    if (input_ != nullptr && !s_.fill_down.empty()) {
        fill_.assign(input_->columns.size(), false);
        fill_text_.assign(input_->columns.size(), std::string());
        for (const std::string& want : s_.fill_down) {
            bool found = false;
            for (std::size_t j = 0; j < input_->columns.size(); ++j) {
                const InputColumn& c = input_->columns[j];
                std::string_view name, unit;
                split_header(c.header, name, unit);
                if (c.header == want || name == want || (c.q && want == quantity(*c.q).name))
                    fill_[j] = found = true;
            }
            if (!found)
                throw InputError("--fill-down " + clean(want) + ": " + input_->reader->name() +
                                 " has no such column");
        }
    }

    for (Q q : job_.inputs) {
        const auto& g = given_[static_cast<std::size_t>(q)];
        if (!g) continue;
        double si = to_si(g->v.unit, g->v.raw);
        in_[q] = job_.practical ? g->v.raw : si;
        if (auto slip = unit_slip(q, g->v.unit, g->v.unit_given, g->v.raw, si))
            warnings_.warn(slip_option_message(q, *g, *slip), "; computed anyway");
        units_[q] = g->v.unit;
    }
    unc_ = s_.unc != nullptr && s_.unc->on && s_.unc_fn != nullptr;
    if (unc_) row_unc_ = *s_.unc;
    if (unc_)
        for (const std::string& w : s_.unc->warnings)
            warnings_.warn(w, "; computed anyway");
    if (input_ != nullptr)
        for (const InputColumn& c : input_->columns)
            if (c.q) units_[*c.q] = c.unit;

    // Columns: the input columns (batch) or the given options (one state),
    // then the results.
    if (input_ != nullptr) {
        for (const InputColumn& c : input_->columns) {
            std::string name = c.q      ? quantity(*c.q).name
                               : c.u_of ? "u(" + std::string(quantity(*c.u_of).name) + ")"
                                        : c.header;
            columns_.push_back({c.header, name, c.q || c.u_of ? c.unit.label : ""});
        }
        slips_.resize(input_->columns.size());
    } else {
        for (Q q : job_.inputs) {
            const auto& g = given_[static_cast<std::size_t>(q)];
            std::string label = g->v.unit.label;
            std::string header = quantity(q).name;
            if (quantity(q).kind != Kind::Mode && quantity(q).kind != Kind::Number)
                header += "[" + label + "]";
            else
                label.clear();
            columns_.push_back({header, quantity(q).name, label});
        }
    }
    first_new_ = columns_.size();
    for (const auto& [name, unit] : result_headers(job_, s_)) {
        std::string header = unit.empty() ? name : name + "[" + unit + "]";
        columns_.push_back({header, name, unit});
    }
    for (std::size_t i = 0; i < job_.results.size(); ++i) {
        slots_.push_back({Slot::Result, i});
        if (unc_) {
            slots_.push_back({Slot::U, i});
            slots_.push_back({Slot::Expanded, i});
            slots_.push_back({Slot::K, i});
        }
    }
    if (job_.status_column) {
        columns_.push_back({"status", "status", ""});
        slots_.push_back({Slot::Status, 0});
    }
    cells_.assign(columns_.size(), Cell{Cell::Empty, {}, 0.0});
    expected_.assign(columns_.size() - first_new_, std::string());

    if (!s_.group.empty()) {
        if (input_ == nullptr) throw InputError("--group needs --input");
        for (std::size_t j = 0; j < input_->columns.size(); ++j) {
            const InputColumn& c = input_->columns[j];
            std::string_view name, unit;
            split_header(c.header, name, unit);
            if (c.header == s_.group || name == s_.group ||
                (c.q && s_.group == quantity(*c.q).name))
                group_col_ = static_cast<long>(j);
        }
        if (group_col_ < 0)
            throw InputError("--group " + clean(s_.group) + ": " + input_->reader->name() +
                             " has no such column");
        for (std::size_t j = 0; j < columns_.size(); ++j)
            if (static_cast<long>(j) != group_col_ && (j >= first_new_ || input_->columns[j].q))
                stat_cols_.push_back(j);
        stat_v_.assign(stat_cols_.size(), 0.0);
        stat_p_.assign(stat_cols_.size(), false);
    }

    bool to_file = !s_.out.path.empty() && s_.out.path != "-";
    std::unique_ptr<OutputFile> file, groups_file, meta_file;
    std::unique_ptr<Sink> sink;
    if (!s_.verify) {
        // Every file of the run is opened (and refused) before the work.
        file = std::make_unique<OutputFile>(s_.out.path, s_.policy);
        // A FIFO or a device gets no files beside it (no /dev/null.meta.json).
        to_file = to_file && file->regular();
        if (to_file && group_col_ >= 0 && format != Format::Json)
            groups_file =
                std::make_unique<OutputFile>(side_path(file->target(), ".groups"), s_.policy);
        if (to_file && s_.meta && format != Format::Json)
            meta_file = std::make_unique<OutputFile>(file->target() + ".meta.json", s_.policy);
        sink = std::make_unique<Sink>(file->file(), file->shown(), file->failure_note());
        digests_on_ = meta_file != nullptr && format == Format::Csv;
        writer_ = std::make_unique<Writer>(style_, *sink, input_ == nullptr);
        writer_->begin(columns_);
    }

    if (input_ == nullptr) {
        std::size_t i = 0;
        for (Q q : job_.inputs) {
            const auto& g = given_[static_cast<std::size_t>(q)];
            cells_[i++] = Cell{Cell::Input, g->v.number, g->v.raw};
        }
        compute_row();
        write_row({}, 0);
    } else {
        CsvReader& r = *input_->reader;
        const bool raw_copy = format == Format::Csv && !style_.excel;
        const std::size_t ncols = input_->columns.size();
        json_ = format == Format::Json;
#ifdef KAVLON_TOOL_KERNELS
        if (const ComputeBlock block = kernel_block(job_.export_name))
            run_blocks(block, raw_copy);
        else
#endif
        {
            Record rec;
            rec.fields.reserve(ncols + 4);
            while (r.next(rec)) {
                bool ok = read_row(rec);
                if (!ok && s_.missing == Missing::Skip) continue;
                compute_row();
                // The input's text is copied as it is when it is already in the
                // output's separator and decimal mark and complete.
                bool copy = raw_copy && !short_row_ && !filled_ && style_.delim == r.delim() &&
                            style_.number.comma == in_comma_;
                write_row(copy ? rec.text.substr(0, rec.ends[ncols - 1]) : std::string_view(),
                          rec.line);
            }
        }
    }
    finish_warnings();

    if (s_.verify) {
        std::printf(
            "kavlon verify: %s: %ld rows recomputed, %s\n", input_->reader->name().c_str(), rows_,
            differ_ == 0
                ? "all equal"
                : (std::to_string(differ_) + (differ_ == 1 ? " differs" : " differ")).c_str());
        return differ_ ? 4 : 0;
    }

    // The record of the run, and the groups.
    std::string sha = input_ ? input_->reader->sha256() : std::string();
    MetaFacts facts{job_,    given_,  input_, s_, warnings_.all(), rows_, sha, created, {},
                    nullptr, nullptr, {},     {}};
    std::string extra;
    if (group_col_ >= 0) {
        if (format == Format::Json)
            write_groups(*sink, style_, true, extra);
        else if (groups_file) {
            Sink gs(groups_file->file(), groups_file->shown(), groups_file->failure_note());
            write_groups(gs, style_, false, extra);
            gs.flush();
            facts.groups_path = groups_file->target();
            facts.groups_sha256 = gs.sha256();
        } else {
            sink->put(style_.excel ? "\r\n" : "\n");
            write_groups(*sink, style_, false, extra);
            extra.clear();
        }
    }
    if (format == Format::Json && unc_ && s_.unc->budget) {
        if (!extra.empty()) extra += ",\n";
        extra += "\"budgets\": [\n" + budgets_ + "\n]";
    }
    if (format == Format::Json) {
        if (!extra.empty()) extra += ",\n";
        extra += "\"meta\": " + meta_json(facts, -1);
    }
    writer_->end(extra);
    if (format == Format::Table && unc_ && s_.unc->budget && !urow_.table.empty()) {
        sink->put("\n");
        sink->put(urow_.table);
        sink->flush();
    }
    file->finish();
    if (groups_file) groups_file->finish();
    if (meta_file) {
        // The record names the results file as written: its SHA-256, the
        // digest of each row and the input line each row came from.
        facts.output_sha256 = sink->sha256();
        if (format == Format::Csv) {
            facts.row_digests = &digests_;
            facts.lines = &lines_;
        }
        std::string m = meta_json(facts, 2) + "\n";
        Sink ms(meta_file->file(), meta_file->shown(), meta_file->failure_note());
        ms.put(m);
        ms.flush();
        meta_file->finish();
    }
    stop_point("written");
    // The results, the groups and their record are put in place together.
    commit_files({file.get(), groups_file.get(), meta_file.get()}, job_.command.c_str());
    if (failed_ > 20)
        std::fprintf(stderr, "%s: %ld states in all returned a non-zero status\n",
                     job_.command.c_str(), failed_);
    return failed_ ? 3 : 0;
}

#ifdef KAVLON_TOOL_KERNELS
// A row read ahead of its block: its record and what read_row made of it,
// kept until the block is computed and the row written.
struct HeldRow {
    std::string text, scratch;          // the record as read; its quoted fields unquoted
    Record rec;                         // views into text and scratch
    std::vector<Cell> cells;            // the cells read_row made (views into rec)
    std::string filled;                 // the texts that --fill-down put into cells
    std::vector<std::string> expected;  // verify: the file's results
    double u_si[Q_count];               // the row's uncertainty columns (SI)
    bool ok = false;                    // read without fault
    bool copy = false;                  // its text is copied into the output
    bool comma = false;                 // the output's decimal mark when it was read
    std::size_t at = 0;                 // ok: its index in the block's columns
};

// The record moved into the row: its text copied, its fields made views
// into that copy (a quoted record is split again, as the reader split it,
// its unquoted fields into the row's own scratch).  rec's vectors are
// exchanged with the row's, which the reader clears before it fills them.
void hold_record(Record& rec, char delim, HeldRow& h) {
    h.text.assign(rec.text);
    if (rec.quoted) {
        split_record(h.text, delim, h.rec, h.scratch);
    } else {
        for (std::string_view& f : rec.fields)
            f = std::string_view(h.text.data() + (f.data() - rec.text.data()), f.size());
        std::swap(h.rec.fields, rec.fields);
        std::swap(h.rec.ends, rec.ends);
        h.rec.text = h.text;
        h.rec.quoted = false;
    }
    h.rec.line = rec.line;
}

// The cells' texts that lie outside the row's own record (those --fill-down
// took from the rows above) are copied into the row.
void keep_filled_texts(HeldRow& h) {
    const std::less_equal<const char*> le;
    auto within = [&](std::string_view t, const std::string& s) {
        return le(s.data(), t.data()) && le(t.data() + t.size(), s.data() + s.size());
    };
    auto outside = [&](const Cell& c) {
        return (c.type == Cell::Text || c.type == Cell::Input) && !c.text.empty() &&
               !within(c.text, h.text) && !within(c.text, h.scratch);
    };
    std::size_t size = 0;
    for (const Cell& c : h.cells)
        if (outside(c)) size += c.text.size();
    h.filled.clear();
    h.filled.reserve(size);  // not reallocated below: the views stay valid
    for (Cell& c : h.cells)
        if (outside(c)) {
            const std::size_t from = h.filled.size();
            h.filled.append(c.text);
            c.text = std::string_view(h.filled.data() + from, c.text.size());
        }
}

// The batch by blocks: up to kBlockRows rows are read (read_row) and the
// inputs of those read without fault gathered into columns; the block's
// export computes them all in one call; then each row is computed
// (compute_row: units, uncertainty) and written (write_row) in its turn,
// with the state it was read in: its cells, the output's decimal mark at
// that row, the file's note of a line that is not UTF-8 just before the row
// whose reading gave it.  A row that cannot be read (an error) ends the
// block: the rows before it are written first.
void Batch::run_blocks(ComputeBlock block, bool raw_copy) {
    CsvReader& r = *input_->reader;
    r.hold_notes();
    const std::size_t ncols = input_->columns.size();
    std::vector<Q> u_cols;
    for (const InputColumn& c : input_->columns)
        if (c.u_of) u_cols.push_back(*c.u_of);
    std::vector<HeldRow> held(kBlockRows);
    for (HeldRow& h : held) {
        h.cells = cells_;
        h.expected = expected_;
    }
    // The inputs read from the file are gathered into columns; those given
    // as options are one value for every row.
    std::span<const double> in[Q_count];
    std::vector<Q> gathered;
    for (Q q : job_.inputs) {
        bool column = false;
        for (const InputColumn& c : input_->columns)
            column = column || c.q == q;
        if (column)
            gathered.push_back(q);
        else
            in[q] = std::span<const double>(&in_[q], 1);
    }
    std::vector<double> columns(gathered.size() * kBlockRows);
    std::vector<double> results(3 * kBlockRows);
    std::vector<std::int32_t> statuses(kBlockRows);
    double* const out[3] = {results.data(), results.data() + kBlockRows,
                            results.data() + 2 * kBlockRows};
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    Record rec;
    rec.fields.reserve(ncols + 4);
    bool more = true;
    while (more) {
        std::size_t n = 0, m = 0;  // rows held, rows to compute
        std::size_t note_at = none;
        const std::exception_ptr fault = run_caught([&] {
            while (n < kBlockRows && (more = r.next(rec))) {
                if (note_at == none && r.held_note()) note_at = n;
                HeldRow& h = held[n];
                hold_record(rec, r.delim(), h);
                const bool ok = read_row(h.rec);
                if (!ok && s_.missing == Missing::Skip) continue;
                h.ok = ok;
                h.copy = raw_copy && !short_row_ && !filled_ && style_.delim == r.delim() &&
                         style_.number.comma == in_comma_;
                h.comma = style_.number.comma;
                std::swap(cells_, h.cells);
                if (filled_) keep_filled_texts(h);
                if (s_.verify) std::swap(expected_, h.expected);
                for (Q q : u_cols)
                    h.u_si[q] = row_unc_.u[static_cast<std::size_t>(q)]->si;
                if (ok) {
                    for (std::size_t k = 0; k < gathered.size(); ++k)
                        columns[k * kBlockRows + m] = in_[gathered[k]];
                    h.at = m++;
                }
                ++n;
            }
        });
        if (note_at == none && r.held_note()) note_at = n;
        if (m > 0) {
            for (std::size_t k = 0; k < gathered.size(); ++k)
                in[gathered[k]] = std::span<const double>(columns.data() + k * kBlockRows, m);
            block(m, in, out, statuses.data());
        }
        const bool comma_now = style_.number.comma;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == note_at) r.print_notes();
            HeldRow& h = held[i];
            row_ok_ = h.ok;
            std::swap(cells_, h.cells);
            if (s_.verify) std::swap(expected_, h.expected);
            if (h.comma != style_.number.comma) {
                style_.number.comma = h.comma;
                if (writer_) writer_->set_comma(h.comma);
            }
            for (Q q : u_cols)
                row_unc_.u[static_cast<std::size_t>(q)]->si = h.u_si[q];
            if (h.ok) {
                if (unc_)  // the inputs of the row's uncertainty
                    for (std::size_t k = 0; k < gathered.size(); ++k)
                        in_[gathered[k]] = columns[k * kBlockRows + h.at];
                status_ = statuses[h.at];
                for (std::size_t c = 0; c < 3; ++c)
                    res_[c] = out[c][h.at];
            }
            compute_row(true);
            write_row(h.copy ? h.rec.text.substr(0, h.rec.ends[ncols - 1]) : std::string_view(),
                      h.rec.line);
        }
        if (note_at == n) r.print_notes();
        if (comma_now != style_.number.comma) {
            style_.number.comma = comma_now;
            if (writer_) writer_->set_comma(comma_now);
        }
        if (fault) std::rethrow_exception(fault);
    }
}
#endif

}  // namespace

Input open_input(const std::string& path, const CsvReader::Options& csv, const ColumnRules& rules,
                 const std::string& command) {
    Input in;
    in.reader = std::make_unique<CsvReader>(path, csv);
    auto accepted = [&](Q q) {
        return std::find(rules.accepted.begin(), rules.accepted.end(), q) != rules.accepted.end();
    };
    // The quantity a header cell names: exactly, or in a logger's words.
    auto named = [&](std::string_view cell, bool& alias) -> std::optional<Q> {
        std::string_view name, unit;
        alias = false;
        if (!split_header(cell, name, unit)) return std::nullopt;
        if (auto q = quantity_by_name(name); q && accepted(*q)) return q;
        if (auto q = quantity_alias(name); q && accepted(*q)) return alias = true, q;
        return std::nullopt;
    };
    auto mapped_by = [&](std::string_view cell, const std::string& pattern) {
        std::string_view name, unit;
        bool ok = split_header(cell, name, unit);
        return glob_match(pattern, cell) || (ok && glob_match(pattern, name));
    };
    // The header: the first line with a field that names a quantity or a
    // --map column; the lines before it are a logger's preamble.
    const Record& h = in.reader->header([&](const Record& r) {
        for (std::string_view f : r.fields) {
            std::string_view cell = trim(f);
            if (cell.empty()) continue;
            bool alias;
            if (named(cell, alias)) return true;
            for (const auto& m : rules.map)
                if (mapped_by(cell, m.second)) return true;
        }
        return false;
    });
    const long hl = h.line;
    if (!in.reader->preamble().empty() && rules.expected.empty())
        std::fprintf(stderr, "%s: note: %s: %s preamble line%s before the header at line %ld\n",
                     command.c_str(), in.reader->name().c_str(),
                     std::to_string(in.reader->preamble().size()).c_str(),
                     in.reader->preamble().size() == 1 ? "" : "s", hl);
    std::size_t n = h.fields.size();
    while (n > 1 && trim(h.fields[n - 1]).empty())
        --n;  // Excel's trailing empty columns
    std::vector<bool> passed(rules.pass.size(), false), mapped(rules.map.size(), false);
    std::vector<std::string> map_hit(rules.map.size());
    // Logger names that two columns share are refused, with the candidates.
    std::array<std::vector<std::string>, Q_count> by_alias;
    std::array<bool, Q_count> exact{};
    for (std::size_t j = 0; j < n; ++j) {
        bool alias;
        if (auto q = named(trim(h.fields[j]), alias)) {
            if (alias)
                by_alias[static_cast<std::size_t>(*q)].emplace_back(trim(h.fields[j]));
            else
                exact[static_cast<std::size_t>(*q)] = true;
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        std::string_view cell = trim(h.fields[j]);
        auto col = (j == 0 ? 0 : h.ends[j - 1] + 1) + 1;
        const std::string at = where(*in.reader, hl, col) + ": ";
        std::string_view name, unit;
        bool ok = split_header(cell, name, unit);
        InputColumn c;
        c.header = std::string(cell);
        auto is = [&](const std::string& want) { return want == cell || (ok && want == name); };
        // --map QUANTITY=HEADER (a glob: --map "p=Abs Pres*")
        for (std::size_t m = 0; m < rules.map.size(); ++m)
            if (!c.q && mapped_by(cell, rules.map[m].second)) {
                if (mapped[m])
                    throw InputError("--map " + std::string(quantity(rules.map[m].first).name) +
                                     "=" + clean(rules.map[m].second) + ": matches " +
                                     echo(map_hit[m]) + " and " + echo(cell) + " of " +
                                     in.reader->name() + "; give more of the header");
                c.q = rules.map[m].first;
                c.mapped = true;
                mapped[m] = true;
                map_hit[m] = std::string(cell);
            }
        auto e = std::find(rules.expected.begin(), rules.expected.end(), c.header);
        auto p = std::find_if(rules.pass.begin(), rules.pass.end(), is);
        // "u(p)[Pa]": the uncertainty of an input, per row, in a unit of it.
        // Without brackets, "u(p)" would read as a logger's "name(unit)".
        std::optional<Q> u_of;
        auto u_form = [](std::string_view t) {
            return t.size() > 3 && t.substr(0, 2) == "u(" && t.back() == ')';
        };
        std::string_view u_name = name, u_unit = unit;
        if (!(ok && u_form(name)) && u_form(cell)) u_name = cell, u_unit = {};
        if (!c.q && u_form(u_name))
            if (auto q = quantity_by_name(u_name.substr(2, u_name.size() - 3));
                q && accepted(*q) && *q != Q_mode)
                u_of = q;
        if (c.q) {
        } else if (u_of) {
            std::optional<Unit> u = find_unit(*u_of, unit_spelling(u_unit));
            if (!u)
                throw InputError(at + "unit " + echo(u_unit) + " does not fit " +
                                 quantity(*u_of).meaning + " " + quantity(*u_of).name + " (" +
                                 unit_list(*u_of) + ")");
            for (const InputColumn& other : in.columns)
                if (other.u_of == u_of)
                    throw InputError(at + "column u(" + quantity(*u_of).name + ") appears twice");
            c.u_of = u_of;
            c.unit = *u;
            c.unit_given = !u_unit.empty();
            in.columns.push_back(std::move(c));
            continue;
        } else if (e != rules.expected.end()) {
            c.expected = static_cast<int>(e - rules.expected.begin());
            in.columns.push_back(std::move(c));
            continue;
        } else if (p != rules.pass.end()) {
            passed[static_cast<std::size_t>(p - rules.pass.begin())] = true;
            in.columns.push_back(std::move(c));
            continue;
        } else {
            bool alias = false;
            auto q = named(cell, alias);
            bool taken = false;
            for (const auto& m : rules.map)
                taken = taken || (q && m.first == *q);
            if (q && alias && (exact[static_cast<std::size_t>(*q)] || taken))
                q.reset();  // p itself (or --map) names it
            const std::vector<std::string>* cands =
                q ? &by_alias[static_cast<std::size_t>(*q)] : nullptr;
            if (q && alias && cands->size() > 1) {
                std::string list;
                for (const std::string& cand : *cands)
                    list += (list.empty() ? "" : ", ") + echo(cand);
                throw InputError(where(*in.reader, hl, 1) + ": " + std::to_string(cands->size()) +
                                 " columns could be " + quantity(*q).name + ": " + list +
                                 "; --map " + quantity(*q).name + "=HEADER chooses one");
            }
            if (!q && (rules.pass_all || (!rules.group.empty() && is(rules.group)))) {
                in.columns.push_back(std::move(c));
                continue;
            }
            if (!ok)
                throw InputError(
                    at + "column header " + echo(cell) +
                    " is not of the form name or name[unit] (--map QUANTITY=HEADER takes it as a "
                    "quantity, --pass or --pass-all carries it through)");
            if (!q) {
                std::vector<std::string> names;
                for (Q a : rules.accepted)
                    names.emplace_back(quantity(a).name);
                std::string guess = suggest(name, names);
                throw InputError(
                    at + "unknown column " + echo(name) +
                    (guess.empty() ? std::string() : "; did you mean '" + guess + "'?") + "; " +
                    command + " reads " + accepted_names(rules.accepted) + " (--pass " +
                    clean(name) +
                    " or --pass-all carries a column through unchanged, --map QUANTITY=HEADER "
                    "takes "
                    "it as a quantity)");
            }
            c.q = q;
        }
        const Q q = *c.q;
        std::string spelled = unit_spelling(unit);
        std::optional<Unit> u = find_unit(q, spelled);
        if (!u)
            throw InputError(at + "unit " + echo(unit) + " does not fit " + quantity(q).meaning +
                             " " + quantity(q).name + " (" + unit_list(q) + ")");
        c.unit_given = !unit.empty();
        for (const auto& [uq, uu] : rules.units)
            if (uq == q) {
                if (c.unit_given && std::string_view(uu.text) != u->text)
                    throw InputError(at + "column " + echo(cell) + " names its unit; --unit " +
                                     quantity(q).name + "=" + uu.text + " does not fit it");
                u = uu;
                c.unit_given = true;
            }
        c.unit = *u;
        for (const InputColumn& other : in.columns)
            if (other.q == c.q)
                throw InputError(at + "column " + quantity(q).name + " appears twice");
        in.columns.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < rules.pass.size(); ++i)
        if (!passed[i])
            throw InputError("--pass " + clean(rules.pass[i]) + ": " + in.reader->name() +
                             " has no such column");
    for (std::size_t i = 0; i < rules.map.size(); ++i)
        if (!mapped[i])
            throw InputError("--map " + std::string(quantity(rules.map[i].first).name) + "=" +
                             clean(rules.map[i].second) + ": " + in.reader->name() +
                             " has no such column");
    for (const auto& [uq, uu] : rules.units) {
        bool found = false;
        for (const InputColumn& c : in.columns)
            found = found || c.q == uq;
        if (!found)
            throw InputError(std::string("--unit ") + quantity(uq).name + "=" + uu.text + ": " +
                             in.reader->name() + " has no column " + quantity(uq).name);
    }
    return in;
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

int run(const Job& job, const GivenSet& given, Input* input, const Settings& settings) {
    Batch b(job, given, input, settings);
    return b.go();
}

}  // namespace kcli

// rows.cpp - a row of the input read into cells: each quantity's number in
// its unit, the columns carried through, the uncertainty columns; short
// rows, event rows, --fill-down and the decimal mark of the input.
#include <algorithm>
#include <cmath>

#include "batch.h"
#include "kavlon/moist_air.hpp"
#include "text.h"

namespace kcli {

void Batch::setup_fill_down() {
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
}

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

void Batch::finish_warnings() {
    if (noted_[31] > 0)
        throw InputError("dew or frost point? " + std::to_string(noted_[31]) +
                         (noted_[31] == 1 ? " state gives" : " states give") +
                         " a dew point Td below 0 C: give a frost point (over ice) as Tf, or add "
                         "--supercooled to take Td as a dew point over supercooled water");
    for (unsigned b = 0; b < kavlon::air::NoteCount; ++b)
        if (noted_[b] > 0)
            warnings_.warn(std::to_string(noted_[b]) + " of " + std::to_string(rows_) +
                               (rows_ == 1 ? " state" : " states") + " outside the range of the " +
                               kavlon::air::NoteRange(static_cast<kavlon::air::Note>(1u << b)),
                           "; computed anyway");
    if (input_ != nullptr) {
        warn_unit_slips(warnings_, *input_, slips_, rows_);
        warn_swapped_columns(warnings_, *input_, range_, rows_);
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

}  // namespace kcli

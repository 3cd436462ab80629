// rows.cpp - a row of the input read into cells: each quantity's number in
// its unit, the columns carried through, the uncertainty columns; short
// rows, event rows, --fill-down; the decimal mark of each column, settled
// from the first block of rows before any is written.
#include <algorithm>
#include <cmath>

#include "batch.h"
#include "decimal.h"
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
    convert_pass_ = !json_ && style_.number.comma != in_comma_;
    row_ok_ = true;
    filled_ = false;
    rewritten_ = false;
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
            std::string refused;
            const std::optional<double> v = read_number(j, f, r, refused);
            const std::string_view t = cell_text_[j].empty() ? trim(f) : cell_text_[j];
            const double si = !v ? 0.0 : c.unit.op == Op::Add ? *v : to_si(c.unit, *v);
            if (!v || !(si >= 0.0) || !std::isfinite(si)) {
                std::size_t col = (j == 0 ? 0 : r.ends[j - 1] + 1) + 1;
                row_fault(!refused.empty()
                              ? refused
                              : where(rd, r.line, col) + ": column " + clean(c.header) + ": " +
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
            if (convert_pass_ && !trim(f).empty()) v = parse_number(f, in_comma_);
            cells_[j] = v ? Cell{Cell::Input, trim(f), *v} : Cell{Cell::Text, f, 0.0};
            continue;
        }
        const Q q = *c.q;
        double raw;
        std::optional<double> v;
        std::string refused;
        if (quantity(q).kind == Kind::Mode) {
            auto m = parse_int(f);
            if (m) v = *m;
        } else
            v = read_number(j, f, r, refused);
        std::string_view t = cell_text_[j].empty() ? trim(f) : cell_text_[j];
        if (!v && !refused.empty()) {
            row_fault(refused);
            cells_[j] = Cell{Cell::Empty, {}, 0.0};
            continue;
        }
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
        const long slips_before = slips_[j].count;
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
        const bool slip = slips_before != slips_[j].count;
        if (auto no = slip ? std::nullopt : impossible(q, si)) {
            ColumnSlip& cs = impossible_[j];
            std::string value = std::string(t);
            if (quantity(q).kind != Kind::Humidity || c.unit_given)
                value += std::string(" ") + c.unit.label;
            if (cs.count++ == 0) {
                cs.first = rd.name() + ":" + std::to_string(r.line) + ": " + value;
                cs.slip = *no;
                if (s_.strict)
                    warnings_.warn(rd.name() + ":" + std::to_string(r.line) + ": column " +
                                   clean(c.header) + ": " + value + " is " + no->condition + ": " +
                                   no->question);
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
        warn_impossible(warnings_, *input_, impossible_, rows_);
        for (std::size_t j = 0; j < grouped_.size(); ++j)
            if (grouped_[j] > 0)
                std::fprintf(stderr,
                             "%s: note: column %s: %ld %s read with '%c' as a thousands separator, "
                             "the column's decimal mark being '%c' (%s; the first: %s)\n",
                             job_.command.c_str(), clean(input_->columns[j].header).c_str(),
                             grouped_[j], grouped_[j] == 1 ? "number" : "numbers",
                             marks_[j] == Mark::Comma ? '.' : ',', mark_char(marks_[j]),
                             mark_from_[j].c_str(), first_grouped_[j].c_str());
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

// The first block of rows, read ahead: the decimal marks are told from
// them before the first row is written.  A fault of the reader is kept
// until the rows before it were taken; the note of a line that is not
// UTF-8 stays with the row whose reading gave it.
void Batch::peek_rows() {
    CsvReader& r = *input_->reader;
    r.hold_notes();
    Record rec;
    peeked_.reserve(kBlockRows);  // not reallocated: the records' views stay valid
    peek_fault_ = run_caught([&] {
        while (peeked_.size() < kBlockRows) {
            const bool more = r.next(rec);
            if (peek_note_ == kNone && r.held_note()) peek_note_ = peeked_.size();
            if (!more) break;
            peeked_.emplace_back();
            hold_record(rec, r.delim(), peeked_.back());
        }
    });
    if (peek_note_ == kNone && r.held_note()) peek_note_ = peeked_.size();
}

bool Batch::next_record(Record& rec) {
    if (peek_at_ < peeked_.size()) {
        note_due_ = peek_at_ == peek_note_;
        rec = peeked_[peek_at_++].rec;
        return true;
    }
    if (peek_fault_) {
        note_due_ = peek_note_ != kNone && peek_note_ >= peeked_.size();
        std::exception_ptr f = peek_fault_;
        peek_fault_ = nullptr;
        std::rethrow_exception(f);
    }
    const bool more = input_->reader->next(rec);
    note_due_ = input_->reader->held_note();
    return more;
}

// Each number column's decimal mark: given (--decimal-comma,
// --decimal-point), a point beside ',' separators, else the first of its
// cells in the first block whose mark can only be decimal ("1013,25",
// "1.013,25", "0.5").  The file's mark is the first such cell's (for
// verify, the results' count too: a file this tool wrote in one mark).  A
// column not settled so is settled by its first such cell later, or by a
// cell in the file's mark ("1,013" where the file has decimal commas).
void Batch::settle_marks() {
    const CsvReader& r = *input_->reader;
    const auto& cols = input_->columns;
    marks_.assign(cols.size(), Mark::Unknown);
    mark_from_.assign(cols.size(), std::string());
    grouped_.assign(cols.size(), 0);
    first_grouped_.assign(cols.size(), std::string());
    cell_text_.assign(cols.size(), std::string());
    impossible_.resize(cols.size());
    auto number_column = [&](const InputColumn& c) {
        return c.u_of || (c.q && quantity(*c.q).kind != Kind::Mode);
    };
    Mark given = s_.input_decimal == 2   ? Mark::Comma
                 : s_.input_decimal == 1 ? Mark::Point
                 : r.delim() == ','      ? Mark::Point
                                         : Mark::Unknown;
    if (given != Mark::Unknown) {
        const char* from = s_.input_decimal == 2   ? "--decimal-comma"
                           : s_.input_decimal == 1 ? "--decimal-point"
                                                   : "the ',' separator";
        for (std::size_t j = 0; j < cols.size(); ++j)
            if (number_column(cols[j])) marks_[j] = given, mark_from_[j] = from;
        file_mark_ = given;
        file_mark_from_ = from;
        return;
    }
    for (const HeldRecord& h : peeked_)
        for (std::size_t j = 0; j < cols.size() && j < h.rec.fields.size(); ++j) {
            const InputColumn& c = cols[j];
            if (!number_column(c) && !(s_.verify && c.expected >= 0)) continue;
            const std::string_view t = trim(h.rec.fields[j]);
            const NumberShape s = number_shape(t);
            if (s.kind != NumberShape::Decimal && s.kind != NumberShape::Grouped) continue;
            const std::string from = r.name() + ":" + std::to_string(h.rec.line) + ": " + echo(t);
            if (file_mark_ == Mark::Unknown) file_mark_ = s.decimal, file_mark_from_ = from;
            if (marks_[j] == Mark::Unknown && number_column(c))
                marks_[j] = s.decimal, mark_from_[j] = from;
        }
}

// A number of column j in its decimal mark.  One whose mark could be a
// thousands separator ("1.013" where the file has decimal commas, or where
// nothing tells its mark) in a column not yet settled is refused with both
// readings, one whose mark is not the column's with the cell that settled
// it (refused: the message; the row is a faulty row, as one with a cell
// that is no number); one read with thousands separators is counted for a
// note and its text made plain for the output.
std::optional<double> Batch::read_number(std::size_t j, std::string_view f, const Record& r,
                                         std::string& refused) {
    auto refuse = [&](std::string msg) -> std::optional<double> {
        refused = std::move(msg);
        return std::nullopt;
    };
    const CsvReader& rd = *input_->reader;
    const InputColumn& c = input_->columns[j];
    const std::string_view t = trim(f);
    cell_text_[j].clear();
    const NumberShape s = number_shape(t);
    if (s.kind == NumberShape::Plain || s.kind == NumberShape::Bad) return parse_number(t, false);
    const std::size_t col = (j == 0 ? 0 : r.ends[j - 1] + 1) + 1;
    const std::string at = where(rd, r.line, col) + ": column " + clean(c.header) + ": ";
    Mark& m = marks_[j];
    if (m == Mark::Unknown && s.kind == NumberShape::Ambiguous && s.decimal == file_mark_) {
        // "1,013" in a file of decimal commas: its mark is the file's.
        m = file_mark_;
        mark_from_[j] = "the file's, from " + file_mark_from_;
    }
    if (m == Mark::Unknown) {
        if (s.kind == NumberShape::Ambiguous) {
            bool g;
            const Mark other = s.decimal == Mark::Comma ? Mark::Point : Mark::Comma;
            const double as_decimal = *read_marked(t, s.decimal, g);
            const double as_grouped = *read_marked(t, other, g);
            const std::string a = number_text(as_grouped), b = number_text(as_decimal);
            const char mark = mark_char(s.decimal);
            return refuse(at + echo(t) + " is " + a + " with '" + mark +
                          "' as a thousands separator, or " + b + " with '" + mark +
                          "' as the decimal mark; no other value of the column settles which" +
                          (file_mark_ == Mark::Unknown
                               ? std::string()
                               : std::string(" (the file's other numbers have ") +
                                     mark_name(file_mark_) + ": " + file_mark_from_ + ")") +
                          ": --decimal-comma reads it as " + (s.decimal == Mark::Comma ? b : a) +
                          ", --decimal-point as " + (s.decimal == Mark::Comma ? a : b));
        }
        if (s.kind == NumberShape::Thousands) {
            bool g;
            const char sep = s.decimal == Mark::Comma ? '.' : ',';
            return refuse(at + echo(t) + " is " + number_text(*read_marked(t, s.decimal, g)) +
                          " only with '" + sep +
                          "' as a thousands separator; no other value of the column settles "
                          "its decimal mark: " +
                          (s.decimal == Mark::Comma ? "--decimal-comma" : "--decimal-point") +
                          " reads it so");
        }
        m = s.decimal;
        mark_from_[j] = rd.name() + ":" + std::to_string(r.line) + ": " + echo(t);
        if (file_mark_ == Mark::Unknown) file_mark_ = m, file_mark_from_ = mark_from_[j];
    }
    bool grouped = false;
    std::optional<double> v = read_marked(t, s, m, grouped);
    if (!v)
        return refuse(at + echo(t) + " has " +
                      (s.kind == NumberShape::Thousands
                           ? std::string("'") + (s.decimal == Mark::Comma ? '.' : ',') +
                                 "' as a thousands separator"
                           : std::string(mark_name(s.decimal))) +
                      ", the column's numbers " + mark_name(m) + " (" + mark_from_[j] +
                      "); --decimal-comma or --decimal-point says which the file has");
    if (grouped) {
        if (grouped_[j]++ == 0)
            first_grouped_[j] = rd.name() + ":" + std::to_string(r.line) + ": " + echo(t) + " as " +
                                number_text(*v);
        // Written without its thousands separators, in the output's mark.
        for (char ch : t)
            if (ch != (m == Mark::Comma ? '.' : ',')) cell_text_[j].push_back(ch);
        rewritten_ = true;
    } else if (m != out_mark_)
        rewritten_ = true;
    return v;
}

}  // namespace kcli

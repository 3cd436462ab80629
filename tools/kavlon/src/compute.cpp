// compute.cpp - the rows' results, a block of rows at a time: where the
// library's vector kernels are built and the job's export has one, the
// block is computed together (blocks.h), else each row through the export;
// then each row is written as it would have been written alone.
#include <cmath>
#include <exception>
#include <functional>
#include <span>

#include "batch.h"

namespace kcli {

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
    if (job_.notes != nullptr) {
        const unsigned notes = job_.notes(in_);
        for (unsigned b = 0; b < 32; ++b)
            if ((notes >> b) & 1u) ++noted_[b];
    }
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

// The record moved into h: its text copied, its fields made views into
// that copy (a quoted record is split again, as the reader split it, its
// unquoted fields into h's own scratch).
void hold_record(Record& rec, char delim, HeldRecord& h) {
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

#ifdef __EMSCRIPTEN__
// The page's module catches nowhere in the tool's reading and writing (see
// web/CMakeLists.txt): a fault ends the run where it is thrown, and the
// rows of its block before it are not written.  Elsewhere: caught.cpp.
std::exception_ptr run_caught(const std::function<void()>& f) {
    f();
    return nullptr;
}
#endif

namespace {

// A row read ahead of its block: its record and what read_row made of it,
// kept until the block is computed and the row written.
struct HeldRow : HeldRecord {
    std::vector<Cell> cells;            // the cells read_row made (views into rec)
    std::string filled;                 // the texts that --fill-down put into cells
    std::vector<std::string> expected;  // verify: the file's results
    double u_si[Q_count];               // the row's uncertainty columns (SI)
    bool ok = false;                    // read without fault
    bool copy = false;                  // its text is copied into the output
    std::size_t at = 0;                 // ok: its index in the block's columns
};

// The cells' texts that lie outside the row's own record (those --fill-down
// took from the rows above, numbers made plain) are copied into the row.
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

}  // namespace

// The batch by blocks: up to kBlockRows rows are read (read_row) and the
// inputs of those read without fault gathered into columns; the block's
// kernel computes them all in one call (without one, the export each row);
// then each row is computed (compute_row: units, uncertainty) and written
// (write_row) in its turn, with the state it was read in: its cells, the
// file's note of a line that is not UTF-8 just before the row whose reading
// gave it.  A row that cannot be read (an error) ends the block: the rows
// before it are written first.
void Batch::run_blocks(ComputeBlock block, bool raw_copy) {
    CsvReader& r = *input_->reader;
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
            while (n < kBlockRows && (more = next_record(rec))) {
                if (note_at == none && note_due_) note_at = n;
                HeldRow& h = held[n];
                hold_record(rec, r.delim(), h);
                const bool ok = read_row(h.rec);
                if (!ok && s_.missing == Missing::Skip) continue;
                h.ok = ok;
                h.copy = raw_copy && !short_row_ && !filled_ && !rewritten_ &&
                         style_.delim == r.delim() && style_.number.comma == in_comma_;
                std::swap(cells_, h.cells);
                if (filled_ || rewritten_) keep_filled_texts(h);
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
        if (note_at == none && note_due_) note_at = n;
        if (m > 0 && block != nullptr) {
            for (std::size_t k = 0; k < gathered.size(); ++k)
                in[gathered[k]] = std::span<const double>(columns.data() + k * kBlockRows, m);
            block(m, in, out, statuses.data());
        } else {
            for (std::size_t i = 0; i < m; ++i) {
                for (std::size_t k = 0; k < gathered.size(); ++k)
                    in_[gathered[k]] = columns[k * kBlockRows + i];
                statuses[i] = job_.fn(in_, res_);
                for (std::size_t k = 0; k < 3; ++k)
                    out[k][i] = res_[k];
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (i == note_at) r.print_notes();
            HeldRow& h = held[i];
            row_ok_ = h.ok;
            std::swap(cells_, h.cells);
            if (s_.verify) std::swap(expected_, h.expected);
            for (Q q : u_cols)
                row_unc_.u[static_cast<std::size_t>(q)]->si = h.u_si[q];
            if (h.ok) {
                if (unc_ || job_.notes != nullptr)  // the row's inputs: its uncertainty, its notes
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
        if (fault) std::rethrow_exception(fault);
    }
}

}  // namespace kcli

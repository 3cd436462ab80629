// batch.cpp - the single-state and the batch calculation, the way through:
// the output's style and columns, each row read (rows.cpp), computed
// (compute.cpp) and written (write.cpp); then the warnings, the groups, the
// record (record.cpp) and the files put in place (commit.cpp).
#include "batch.h"

#include <cstdio>

#include "signals.h"
#include "text.h"

namespace kcli {

int Batch::go() {
    created_ = now_utc();
    const Format format = choose_format(s_.out);
    style_.format = format;
    style_.excel = s_.excel && format == Format::Csv;
    // One decimal mark in the whole file: --decimal, else Excel's comma
    // (--excel), else the input's; the separator is the input's unless a
    // decimal comma would meet ',' separators (an input with ',' separators
    // has a decimal point unless --decimal-comma says otherwise: the
    // separator does not wait for the rows).
    in_comma_ = input_ != nullptr && input_->reader->decimal_comma();
    bool comma = s_.decimal == 2 || (s_.decimal == 0 && (s_.excel || in_comma_));
    style_.delim = s_.excel ? ';' : input_ ? input_->reader->delim() : ',';
    if (comma && style_.delim == ',') style_.delim = ';';
    style_.number = NumberFormat{s_.digits, comma};
    setup_fill_down();

    for (Q q : job_.inputs) {
        const auto& g = given_[static_cast<std::size_t>(q)];
        if (!g) continue;
        double si = to_si(g->v.unit, g->v.raw);
        in_[q] = job_.practical ? g->v.raw : si;
        if (auto slip = unit_slip(q, g->v.unit, g->v.unit_given, g->v.raw, si))
            warnings_.warn(slip_option_message(q, *g, *slip), "; computed anyway");
        else if (auto no = impossible(q, si))
            warnings_.warn(std::string("--") + quantity(q).name + " = " + option_value(q, *g) +
                               " is " + no->condition + ": " + no->question,
                           "; computed anyway");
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

    setup_groups();
    open_outputs(format);

    if (input_ == nullptr) {
        std::size_t i = 0;
        for (Q q : job_.inputs) {
            const auto& g = given_[static_cast<std::size_t>(q)];
            cells_[i++] = Cell{Cell::Input, g->v.number, g->v.raw};
        }
        compute_row();
        write_row({}, 0);
    } else {
        // The input's decimal mark, from its header and its first block of
        // rows (or --decimal-comma, --decimal-point), before any row is
        // written: the output's follows it.
        peek_rows();
        settle_marks();
        if (file_mark_ != Mark::Unknown)
            input_->reader->set_decimal_comma(file_mark_ == Mark::Comma);
        in_comma_ = input_->reader->decimal_comma();
        style_.number.comma = s_.decimal == 2 || (s_.decimal == 0 && (s_.excel || in_comma_));
        if (writer_) writer_->set_comma(style_.number.comma);
        out_mark_ = style_.number.comma ? Mark::Comma : Mark::Point;
        const bool raw_copy = format == Format::Csv && !style_.excel;
        json_ = format == Format::Json;
        ComputeBlock block = nullptr;
#ifdef KAVLON_TOOL_KERNELS
        block = kernel_block(job_.export_name);
#endif
        run_blocks(block, raw_copy);
    }
    progress_.done();
    finish_warnings();

    if (s_.verify) {
        std::printf(
            "kavlon verify: %s: %ld %s recomputed, %s\n", input_->reader->name().c_str(), rows_,
            rows_ == 1 ? "row" : "rows",
            differ_ == 0
                ? "all equal"
                : (std::to_string(differ_) + (differ_ == 1 ? " differs" : " differ")).c_str());
        return differ_ ? 4 : 0;
    }

    // The groups, the budgets and the record, the files finished.
    std::string extra;
    if (group_col_ >= 0) end_groups(format, extra);
    if (format == Format::Json && unc_ && s_.unc->budget) {
        if (!extra.empty()) extra += ",\n";
        extra += "\"budgets\": [\n" + budgets_ + "\n]";
    }
    if (format == Format::Json) {
        if (!extra.empty()) extra += ",\n";
        extra += "\"meta\": " + record_json();
    }
    writer_->end(extra);
    if (format == Format::Table && unc_ && s_.unc->budget && !urow_.table.empty()) {
        sink_->put("\n");
        sink_->put(urow_.table);
        sink_->flush();
    }
    file_->finish();
    if (groups_file_) groups_file_->finish();
    if (meta_file_) write_record(format);
    stop_point("written");
    commit();
    if (failed_ > 20)
        std::fprintf(stderr, "%s: %ld states in all returned a non-zero status\n",
                     job_.command.c_str(), failed_);
    return failed_ ? 3 : 0;
}

// --group: the key column, and the columns of numbers summed up per group.
void Batch::setup_groups() {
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
}

// The groups' table: a member of a JSON output, a file of its own beside
// another file, or after the rows on the standard output.
void Batch::end_groups(Format format, std::string& extra) {
    if (format == Format::Json)
        groups_.write(*sink_, style_, true, extra, columns_, static_cast<std::size_t>(group_col_),
                      stat_cols_);
    else if (groups_file_) {
        Sink gs(groups_file_->file(), groups_file_->shown(), groups_file_->failure_note());
        groups_.write(gs, style_, false, extra, columns_, static_cast<std::size_t>(group_col_),
                      stat_cols_);
        gs.flush();
        groups_sha256_ = gs.sha256();  // for the record
    } else {
        sink_->put(style_.excel ? "\r\n" : "\n");
        groups_.write(*sink_, style_, false, extra, columns_, static_cast<std::size_t>(group_col_),
                      stat_cols_);
        extra.clear();
    }
}

int run(const Job& job, const GivenSet& given, Input* input, const Settings& settings) {
    Batch b(job, given, input, settings);
    return b.go();
}

}  // namespace kcli

// batch.h - the calculation of one state (the options) or of every row of a
// CSV input, and the files it writes.  One class, Batch, whose work is
// shared out by job, each in its file:
//   batch.cpp    go(): the way through, from the options to the exit status
//   rows.cpp     a row's cells read from its fields (numbers, each column's
//                decimal mark from the first block of rows, short rows,
//                events, --fill-down), the warnings at the end
//   compute.cpp  a block of rows' results: through the library's vector
//                kernels, or each row through the export
//   write.cpp    a row written (or, for verify, compared)
//   record.cpp   the record of the run (row digests, the .meta.json)
//   commit.cpp   the files of the run: opened before the work, put in place
//                together at its end
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "groups.h"
#include "output_file.h"
#include "progress.h"
#include "run.h"
#include "slips.h"
#include "spool.h"
#include "table.h"
#include "blocks.h"
#include "decimal.h"

namespace kcli {

// The time of the run, UTC in ISO 8601, for its record.
std::string now_utc();

// A record kept beyond the reader's next one: its text copied, its fields
// views into that copy (and into scratch, for fields that were quoted).
struct HeldRecord {
    std::string text, scratch;
    Record rec;
};
// rec moved into h: its vectors exchanged with h's, which the reader
// clears before it fills them (compute.cpp).
void hold_record(Record& rec, char delim, HeldRecord& h);

class Batch {
  public:
    Batch(const Job& job, const GivenSet& given, Input* input, const Settings& s)
        : job_(job),
          given_(given),
          input_(input),
          s_(s),
          warnings_(job.command, s.strict),
          progress_(s.verify ? "kavlon verify" : job.command) {}

    int go();  // batch.cpp, with setup_groups and end_groups

  private:
    // rows.cpp
    void setup_fill_down();
    void finish_warnings();
    bool read_row(const Record& r);
    void row_fault(const std::string& msg);
    std::string event_text(const Record& r, std::size_t n) const;
    void peek_rows();
    bool next_record(Record& rec);
    void settle_marks();
    std::optional<double> read_number(std::size_t j, std::string_view f, const Record& r,
                                      std::string& refused);
    // compute.cpp
    void compute_row(bool computed = false);
    void run_blocks(ComputeBlock block, bool raw_copy);
    // write.cpp
    void write_row(std::string_view raw, long line);
    void setup_groups();
    void end_groups(Format format, std::string& extra);
    // record.cpp
    void digest_row(long line);
    std::string record_json();
    void write_record(Format format);
    // commit.cpp
    void open_outputs(Format format);
    void commit();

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
    long noted_[32] = {};  // rows per note bit (Job::notes)
    std::string first_fault_;
    bool row_ok_ = true;
    // short rows, event rows, --fill-down, the decimal mark
    bool short_row_ = false, event_row_ = false, filled_ = false, convert_pass_ = false;
    long short_rows_ = 0, events_ = 0;
    std::string first_short_, first_event_;
    std::vector<bool> fill_;
    bool in_comma_ = false;  // the input's decimal mark (of the numbers carried through)
    // the decimal mark of each column (Unknown: not settled yet), what
    // settled it, its numbers read with thousands separators; a cell's text
    // made plain; the file's mark; the output's
    std::vector<Mark> marks_;
    std::vector<std::string> mark_from_;
    std::vector<long> grouped_;
    std::vector<std::string> first_grouped_, cell_text_;
    Mark file_mark_ = Mark::Unknown, out_mark_ = Mark::Unknown;
    std::string file_mark_from_;
    bool rewritten_ = false;              // a cell of the row is not written as it was read
    std::vector<ColumnSlip> impossible_;  // per column: values no state of air has
    // the first block of rows, read ahead (peek_rows)
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<HeldRecord> peeked_;
    std::size_t peek_at_ = 0, peek_note_ = kNone;
    std::exception_ptr peek_fault_;
    bool note_due_ = false;  // the reader's held note belongs before this record
    std::pair<double, double> range_[2] = {{1e300, -1e300}, {1e300, -1e300}};  // T in C, rh in %
    long line_ = 0;
    bool json_ = false;
    std::string event_;
    std::vector<std::string> fill_text_;
    // the record: the digest of each row written, the input lines of the rows
    bool digests_on_ = false;
    DigestSpool digests_;
    std::vector<std::pair<long, long>> lines_;
    // groups
    long group_col_ = -1;
    std::vector<std::size_t> stat_cols_;
    std::vector<double> stat_v_;
    std::vector<bool> stat_p_;
    Groups groups_;
    // the files of the run (commit.cpp)
    std::string created_;
    bool to_file_ = false;
    std::unique_ptr<OutputFile> file_, groups_file_, meta_file_, sig_file_;
    std::string groups_sha256_;  // the groups file as written
    Progress progress_;          // on a terminal, for a long run
    std::unique_ptr<Sink> sink_;
};

}  // namespace kcli

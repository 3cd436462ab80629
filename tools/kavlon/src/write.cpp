// write.cpp - a row written in the output's format, or for verify each of
// its results compared with the file's text as the run that wrote it would
// have written it.
#include <cstdio>

#include "batch.h"
#include "status_texts.h"
#include "text.h"

namespace kcli {

void Batch::write_row(std::string_view raw, long line) {
    progress_.tick(rows_ + 1);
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
    if (digests_on_) digest_row(line);
    ++rows_;
}

}  // namespace kcli

// csv_header.cpp - the layout of a CSV file: an Excel "sep=" line, the
// preamble before the header, the header line and its separator.
#include "csv.h"

#include <cstdio>
#include <cstring>

#include "text.h"

namespace kcli {

bool CsvReader::blank(const Record& r) const {
    for (std::string_view f : r.fields)
        if (!trim(f).empty()) return false;
    return true;
}

const Record& CsvReader::header(const IsHeader& is_header) {
    if (!started_) {
        started_ = true;
        fill();
        detect(std::string_view(buf_.data(), end_));
    }
    std::string_view text;
    long line = 0;
    bool first = true;
    const char forced = delim_;
    const long want = header_at_;
    // While the header is sought, the buffer is kept from the first line on
    // so that a file without a recognised header is read from its start.
    const long start_line = line_;
    const bool seek = want == 0 && is_header;
    if (seek) keep_ = begin_;
    int seen = 0;
    bool fallback = false, hinted = forced != 0;
    // No line names a quantity: the first line is the header after all.
    auto rewind = [&] {
        if (keep_ == static_cast<std::size_t>(-1)) return false;
        fallback = true;
        begin_ = keep_;
        line_ = start_line;
        first = true;
        delim_ = forced;
        hinted = forced != 0;
        preamble_.clear();
        return true;
    };
    for (;;) {
        if (!next_line(text, line)) {
            if (seek && !fallback && seen > 0 && rewind()) continue;
            if (want > 0 && line < want)
                throw InputError(name_ + ": --header-line " + std::to_string(want) +
                                 ": the file has " + std::to_string(line_) + " lines");
            throw InputError(name_ + ": no header line (the input is empty)");
        }
        std::string_view t = trim(text);
        if (want > 0 && line < want) {
            if (!t.empty()) preamble_.emplace_back(decode(text));
            continue;
        }
        if (t.empty()) continue;
        // Excel's hint line "sep=;" names the separator.
        if (first && t.size() == 5 && (t.starts_with("sep=") || t.starts_with("SEP="))) {
            if (forced == 0) delim_ = t[4];
            hinted = true;
            first = false;
            continue;
        }
        first = false;
        header_text_ = std::string(decode(text));
        if (!hinted) {
            // The separator that occurs most often outside quotes; ';' and
            // tab before ',' on a tie (a name like "p, abs").
            std::size_t n[3] = {0, 0, 0};
            bool inq = false;
            for (char c : header_text_) {
                if (c == '"')
                    inq = !inq;
                else if (!inq)
                    n[0] += c == ';', n[1] += c == '\t', n[2] += c == ',';
            }
            delim_ = n[0] >= n[1] && n[0] >= n[2] && n[0] > 0 ? ';'
                     : n[1] >= n[2] && n[1] > 0               ? '\t'
                                                              : ',';
        }
        comma_ = force_comma_ || delim_ == ';' || delim_ == '\t';
        split_record(header_text_, delim_, header_, header_scratch_);
        header_.line = line;
        if (blank(header_)) continue;
        if (seek && !fallback) {
            ++seen;
            bool too_far = seen > kMaxPreamble || begin_ - keep_ > kMaxLine / 2;
            if (!is_header(header_)) {
                if (!too_far) {
                    preamble_.push_back(header_text_);
                    continue;
                }
                if (rewind()) continue;
                throw InputError(name_ +
                                 ": no line among the first names a quantity (--header-line N "
                                 "names the header)");
            }
        }
        keep_ = static_cast<std::size_t>(-1);
        return header_;
    }
}

}  // namespace kcli

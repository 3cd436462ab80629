// table.h - writing result tables (aligned text, CSV, JSON) through a large
// buffer, with the number format chosen for people or for Excel.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "csv.h"
#include "sha256.h"

namespace kcli {

struct NumberFormat {
    int digits = 0;  // significant digits; 0: the shortest text that reads back as the same double
    bool comma = false;  // decimal comma
};

// v as text ("nan", "inf", "-inf" for the non-finite values, never "-nan");
// returns the length written into buf (>= 40 bytes).
std::size_t format_double(char* buf, double v, const NumberFormat& f = {});
// A number as the records and the messages write it: the shortest text
// that reads back as v.
inline std::string number_text(double v) {
    char buf[48];
    return std::string(buf, format_double(buf, v));
}

// The digest of one row of a results file, as the record keeps it for
// each row: FNV-1a (32 bits) of the row's bytes without the line end.  It
// only tells rows apart; the file's SHA-256 proves the whole.
inline std::uint32_t row_digest(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (char c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// Buffered output to a FILE*, with the SHA-256 of every byte written and
// the digest of each row (begin_row() to end_row()).
class Sink {
  public:
    // name: the file as shown in messages ("" for standard output).
    // note: added to a write error's message ("the earlier F is left as it was").
    explicit Sink(std::FILE* f, std::string name = {}, std::string note = {})
        : file_(f), name_(std::move(name)), note_(std::move(note)) {
        buf_.reserve(kSize + 256);
    }
    void put(std::string_view s) {
        buf_.append(s);
        if (buf_.size() >= kSize) flush();
    }
    void put(char c) { buf_.push_back(c); }
    void number(double v, const NumberFormat& f) {
        char tmp[48];
        buf_.append(tmp, format_double(tmp, v, f));
        if (buf_.size() >= kSize) flush();
    }
    void begin_row() {
        row_start_ = done_ + buf_.size();
        row_ = 2166136261u;
        row_at_ = buf_.size();
    }
    std::uint32_t end_row();
    void flush();
    // Every byte written so far (after flush()).
    std::string sha256() { return hash_.hex(); }

  private:
    static constexpr std::size_t kSize = 1 << 20;
    std::FILE* file_;
    std::string name_, note_;
    std::string buf_;
    Sha256 hash_;
    std::size_t done_ = 0, row_start_ = 0, row_at_ = 0;  // bytes flushed; the row's start
    std::uint32_t row_ = 2166136261u;                    // the row's digest up to buf_[row_at_]
};

enum class Format { Table, Csv, Json };

struct Column {
    std::string header;  // as shown in table and CSV output: "p[hPa]"
    std::string name;    // JSON key: "p"
    std::string unit;    // JSON unit; empty for none
};

struct Cell {
    enum Type { Text, Input, Number, Empty } type;
    std::string_view text;  // Text and Input
    double v;               // Input (as given) and Number
};

struct Style {
    Format format = Format::Table;
    char delim = ',';
    bool excel = false;  // BOM, CRLF, decimal comma (with delim ';')
    NumberFormat number;
};

class Writer {
  public:
    // vertical: a single row in table format is shown as one line per
    // quantity (quantity, value, unit).
    Writer(const Style& style, Sink& sink, bool vertical);
    void begin(const std::vector<Column>& columns);
    // raw: the input record (CSV output copies it and appends the cells
    // from index first_new on); empty to write every cell.
    void row(std::string_view raw, std::size_t first_new, const std::vector<Cell>& cells);
    // extra: further members of the JSON object ("\"meta\": {...}").
    void end(const std::string& extra = {});
    void set_comma(bool comma) { style_.number.comma = comma; }
    // CSV: the digest of the last row written (row_digest of its bytes).
    std::uint32_t last_digest() const { return digest_; }

  private:
    void flush_table();
    void table_line(const std::vector<std::string>& cells);
    void csv_text(std::string_view t);
    std::string cell_text(const Cell& c) const;
    Style style_;
    Sink& sink_;
    bool vertical_;
    const char* eol_;
    std::vector<Column> columns_;
    std::vector<std::string> keys_;  // JSON keys, made unique
    std::size_t rows_ = 0;
    std::vector<std::vector<std::string>> pending_;  // table rows before the widths are fixed
    std::vector<std::size_t> widths_;
    bool widths_fixed_ = false;
    std::uint32_t digest_ = 0;
};

void json_string(std::string& out, std::string_view t);

}  // namespace kcli

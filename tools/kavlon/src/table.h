// table.h - reading CSV input line by line and writing result tables
// (aligned text, CSV, JSON) through a large buffer.
#ifndef KAVLON_TOOL_TABLE_H
#define KAVLON_TOOL_TABLE_H

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kcli {

// A failure to read or write a file (exit status 1).
struct IoError : std::runtime_error { using std::runtime_error::runtime_error; };
// Bad input from the user: options, columns, numbers, units (exit status 2).
struct InputError : std::runtime_error { using std::runtime_error::runtime_error; };

// Shortest text that reads back as the same double ("nan", "inf", "-inf"
// for the non-finite values); returns the length written into buf (>= 32).
std::size_t format_double(char *buf, double v);

class LineReader {
public:
    // path "-" reads standard input.
    explicit LineReader(const std::string &path);
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next line without its line end; false at the end of the input.
    bool next(std::string_view &line);
    long line_number() const { return line_; }
    const std::string &name() const { return name_; }

private:
    bool fill();
    std::FILE *file_ = nullptr;
    bool own_ = false;
    bool eof_ = false;
    std::string name_;
    std::vector<char> buf_;
    std::size_t begin_ = 0, end_ = 0;
    long line_ = 0;
};

// Splits a CSV line at delim into fields (views into line, quotes kept);
// a field in double quotes may contain the delimiter.  Returns the offsets
// of the fields' starts in offsets.
void split_fields(std::string_view line, char delim, std::vector<std::string_view> &fields);

// Buffered output to a FILE*.
class Sink {
public:
    explicit Sink(std::FILE *f) : file_(f) { buf_.reserve(kSize + 256); }
    void put(std::string_view s) {
        buf_.append(s);
        if (buf_.size() >= kSize) flush();
    }
    void put(char c) { buf_.push_back(c); }
    void number(double v) {
        char tmp[40];
        buf_.append(tmp, format_double(tmp, v));
        if (buf_.size() >= kSize) flush();
    }
    void flush();
private:
    static constexpr std::size_t kSize = 1 << 20;
    std::FILE *file_;
    std::string buf_;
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

class Writer {
public:
    // vertical: a single row in table format is shown as one line per
    // quantity (quantity, value, unit).
    Writer(Format format, Sink &sink, char delim, bool vertical);
    void begin(const std::vector<Column> &columns);
    // raw: the input line (CSV output copies it and appends the cells from
    // index first_new on); empty to write every cell.
    void row(std::string_view raw, std::size_t first_new, const std::vector<Cell> &cells);
    void end();

private:
    void flush_table();
    void table_line(const std::vector<std::string> &cells);
    Format format_;
    Sink &sink_;
    char delim_;
    bool vertical_;
    std::vector<Column> columns_;
    std::size_t rows_ = 0;
    std::vector<std::vector<std::string>> pending_;  // table rows before the widths are fixed
    std::vector<std::size_t> widths_;
    bool widths_fixed_ = false;
};

}  // namespace kcli

#endif

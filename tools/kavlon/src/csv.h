// csv.h - reading CSV files as labs have them: UTF-8 with or without a BOM
// or Windows-1252, ',' ';' or tab separators (found from the header, or
// Excel's "sep=;" line), LF, CRLF or CR line ends, quoted fields (RFC 4180),
// a decimal comma with ';' and tab separators.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "fields.h"
#include "sha256.h"

namespace kcli {

// A line (a record) longer than this is refused: a file without line
// breaks is no CSV file, and its line must not take all memory.
constexpr std::size_t kMaxLine = std::size_t(1) << 20;

class CsvReader {
  public:
    struct Options {
        char delim = 0;              // 0: found from the header
        bool decimal_comma = false;  // force a decimal comma
        const char* command = "kavlon";
        bool notes = true;     // say on standard error when the file is read as Windows-1252
        long header_line = 0;  // the header's line number (0: found)
    };
    // Tells a header from a preamble line (a logger's title, device and
    // serial number lines before the header).
    using IsHeader = std::function<bool(const Record&)>;
    // path "-" reads standard input.  Throws IoError when it cannot be opened.
    CsvReader(const std::string& path, const Options& opt);
    // For the fuzz harness and tests: reads the bytes of data.
    CsvReader(std::string_view data, const Options& opt);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The header: the first record that is not blank (after a "sep=" line),
    // or with is_header the first of the first kMaxPreamble lines for which
    // it holds (the lines before it are the preamble), or the line
    // Options::header_line.  Throws InputError when there is none.
    const Record& header(const IsHeader& is_header = {});
    static constexpr int kMaxPreamble = 64;
    // The next record that is not wholly empty; false at the end.
    bool next(Record& r);
    // r, the record next() gave last, is given again by the next call (a
    // row that the caller looked at and left to the batch).
    void put_back(const Record& r);

    char delim() const { return delim_; }
    // The decimal mark: a comma with ';' and tab separators or
    // Options::decimal_comma, until the batch has told it from the rows.
    bool decimal_comma() const { return comma_; }
    void set_decimal_comma(bool comma) { comma_ = comma; }
    const std::string& name() const { return name_; }
    const std::string& encoding() const { return encoding_; }
    bool reencoded() const { return note_given_; }
    long header_line() const { return header_.line; }
    // The lines before the header (blank lines left out), as read.
    const std::vector<std::string>& preamble() const { return preamble_; }
    // SHA-256 of every byte read; complete once next() returned false.
    std::string sha256() { return hash_.hex(); }
    // The note of a record that is not UTF-8 (read as Windows-1252) is
    // printed while next() reads it; after hold_notes() it is kept instead
    // until print_notes(), for a caller that writes the rows before it
    // later than it reads them.  held_note(): one is kept.
    void hold_notes() { hold_notes_ = true; }
    bool held_note() const { return held_note_; }
    void print_notes();

  private:
    bool next_line(std::string_view& text, long& line);
    bool fill();
    std::size_t read_some(char* to, std::size_t room);
    void utf16_to_utf8(std::string_view in, std::string& out);
    void detect(std::string_view first);
    std::string_view decode(std::string_view raw);
    bool blank(const Record& r) const;

    std::FILE* file_ = nullptr;
    bool own_ = false, eof_ = false, started_ = false;
    std::string name_, encoding_ = "UTF-8";
    std::string command_;
    bool notes_ = true;
    std::vector<char> buf_;
    std::size_t begin_ = 0, end_ = 0;
    std::string_view mem_;  // in-memory input
    bool from_mem_ = false;
    long line_ = 0;
    char eol_ = '\n';  // '\r' for files with CR-only line ends
    char delim_ = 0;
    bool comma_ = false, force_comma_ = false;
    bool cp1252_ = false, note_given_ = false;
    bool hold_notes_ = false, held_note_ = false;
    int utf16_ = 0;
    bool detected_ = false;  // 1: UTF-16LE, 2: UTF-16BE, decoded to UTF-8 as read
    std::string raw16_;      // UTF-16 bytes not yet decoded (half a unit, half a pair)
    std::size_t keep_ =
        static_cast<std::size_t>(-1);  // buffer kept from here while the header is sought
    long header_at_ = 0;
    std::vector<std::string> preamble_;
    std::string conv_, scratch_;
    Record header_;
    std::string header_text_, header_scratch_;
    Sha256 hash_;
    bool put_back_ = false;
    std::string back_text_, back_scratch_;
    long back_line_ = 0;
};

}  // namespace kcli

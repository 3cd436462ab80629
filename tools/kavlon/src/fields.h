// fields.h - the fields of one CSV record: split at its separator, quotes
// taken off (RFC 4180).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kcli {

// One record: its fields without quotes, and the record as read.
struct Record {
    std::vector<std::string_view>
        fields;                     // trailing empty fields beyond the header removed by the caller
    std::vector<std::size_t> ends;  // offset in text of each field's end (after its closing quote)
    std::string_view text;          // the record, without its line end (UTF-8)
    long line = 0;                  // number of its first line
    bool quoted = false;            // some field was quoted
};

// Splits one record of text at delim (RFC 4180: a field that begins with a
// quote ends at the next lone quote, "" inside it is one quote; a quote
// elsewhere is a character).  Unquoted text is stored in scratch.
void split_record(std::string_view text, char delim, Record& r, std::string& scratch);

}  // namespace kcli

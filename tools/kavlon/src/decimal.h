// decimal.h - the decimal mark of a file's numbers, told from its cells.
// A point or a comma is a decimal mark in one file and a thousands separator
// in another (German Excel writes 1013 as "1.013" and 1013,25 as "1.013,25";
// an English one 1013 as "1,013"): a number whose mark could be either is
// read only where its column's other values or an option settle which.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kcli {

enum class Mark : unsigned char { Unknown, Point, Comma };

inline char mark_char(Mark m) { return m == Mark::Comma ? ',' : '.'; }
inline const char* mark_name(Mark m) {
    return m == Mark::Comma ? "a decimal comma" : "a decimal point";
}

// What the marks of one cell say about the decimal mark of its column.
struct NumberShape {
    enum Kind {
        Plain,      // no mark: "1013", "-5", "1e5" (or no number at all)
        Decimal,    // one mark that can only be decimal: "1013.25", "0,5", "1,5e3"
        Grouped,    // thousands separators and the other mark decimal: "1.013,25"
        Thousands,  // one mark repeated, so a thousands separator: "1.013.250"
        Ambiguous,  // one mark before three digits: "1.013", "1,013" (1013 or 1.013)
        Bad         // marks that no reading explains: "1.0.1", "1,0.13"
    } kind = Plain;
    // Decimal, Grouped: the decimal mark; Thousands: the mark the decimal
    // one would be; Ambiguous: its mark
    Mark decimal = Mark::Unknown;
};
NumberShape number_shape(std::string_view text);

// text read with decimal mark m (Point or Comma), the other mark taken as a
// thousands separator where it groups the integer part in threes; grouped
// tells that it did.  Nothing when text is no number in that reading.
std::optional<double> read_marked(std::string_view text, Mark m, bool& grouped);
// The same with text's shape (number_shape(text)) known.
std::optional<double> read_marked(std::string_view text, const NumberShape& shape, Mark m,
                                  bool& grouped);

}  // namespace kcli

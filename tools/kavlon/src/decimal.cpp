// decimal.cpp - the decimal mark of a number's text (decimal.h).
#include "decimal.h"

#include <algorithm>

#include "quantity.h"
#include "text.h"

namespace kcli {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The digits of a number before its exponent: "-1.013,25e3" -> "1.013,25".
std::string_view mantissa(std::string_view t, std::size_t& exponent_at) {
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
    exponent_at = t.find_first_of("eE");
    return exponent_at == std::string_view::npos ? t : t.substr(0, exponent_at);
}

// An integer part grouped in threes by sep: "1.013.250" (the first group of
// one to three digits, not "0"-led, each further group of three).
bool grouped_in_threes(std::string_view s, char sep) {
    std::size_t start = 0, groups = 0;
    while (true) {
        std::size_t end = s.find(sep, start);
        std::string_view g = s.substr(start, end == std::string_view::npos ? s.npos : end - start);
        for (char c : g)
            if (!digit(c)) return false;
        if (groups == 0 ? (g.empty() || g.size() > 3 || g[0] == '0') : g.size() != 3) return false;
        ++groups;
        if (end == std::string_view::npos) return groups > 1;
        start = end + 1;
    }
}

}  // namespace

NumberShape number_shape(std::string_view text) {
    std::string_view t = trim(text);
    std::size_t e;
    std::string_view m = mantissa(t, e);
    const bool exponent = e != std::string_view::npos;
    const auto points = static_cast<std::size_t>(std::count(m.begin(), m.end(), '.'));
    const auto commas = static_cast<std::size_t>(std::count(m.begin(), m.end(), ','));
    if (points + commas == 0) return {NumberShape::Plain, Mark::Unknown};
    for (char c : m)
        if (!digit(c) && c != '.' && c != ',') return {NumberShape::Plain, Mark::Unknown};
    if (points > 0 && commas > 0) {
        // "1.013,25": the last mark is the decimal one, once, after a
        // grouped integer part.
        const char last = m[m.find_last_of(".,")];
        const char other = last == '.' ? ',' : '.';
        const std::size_t at = m.rfind(last);
        if ((last == '.' ? points : commas) != 1 || m.find(other, at) != std::string_view::npos ||
            !grouped_in_threes(m.substr(0, at), other))
            return {NumberShape::Bad, Mark::Unknown};
        return {NumberShape::Grouped, last == '.' ? Mark::Point : Mark::Comma};
    }
    const char mark = points > 0 ? '.' : ',';
    const Mark as = points > 0 ? Mark::Point : Mark::Comma;
    const Mark other = points > 0 ? Mark::Comma : Mark::Point;
    if (points + commas > 1)
        return grouped_in_threes(m, mark) ? NumberShape{NumberShape::Thousands, other}
                                          : NumberShape{NumberShape::Bad, Mark::Unknown};
    const std::size_t at = m.find(mark);
    std::string_view before = m.substr(0, at), after = m.substr(at + 1);
    if (!exponent && after.size() == 3 && !before.empty() && before.size() <= 3 && before[0] != '0')
        return {NumberShape::Ambiguous, as};
    return {NumberShape::Decimal, as};
}

std::optional<double> read_marked(std::string_view text, Mark m, bool& grouped) {
    return read_marked(text, number_shape(text), m, grouped);
}

std::optional<double> read_marked(std::string_view text, const NumberShape& s, Mark m,
                                  bool& grouped) {
    grouped = false;
    std::string_view t = trim(text);
    const char dec = mark_char(m), sep = m == Mark::Comma ? '.' : ',';
    switch (s.kind) {
        case NumberShape::Plain:
            return parse_number(t, false);
        case NumberShape::Bad:
            return std::nullopt;
        case NumberShape::Decimal:
            if (s.decimal != m) return std::nullopt;
            return parse_number(t, m == Mark::Comma);
        case NumberShape::Ambiguous:
            if (s.decimal == m) return parse_number(t, m == Mark::Comma);
            break;
        case NumberShape::Grouped:
        case NumberShape::Thousands:
            if (s.decimal != m) return std::nullopt;
            break;
    }
    // The thousands separators left out, the decimal mark made a point.
    std::string plain;
    for (char c : t)
        if (c != sep) plain.push_back(c == dec ? '.' : c);
    grouped = true;
    return parse_number(plain, false);
}

}  // namespace kcli

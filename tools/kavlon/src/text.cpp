// text.cpp - message-safe echoes, UTF-8 and Windows-1252, suggestions.
#include "text.h"

#include <algorithm>
#include <cstdio>

namespace kcli {

namespace {

// Length of the UTF-8 sequence starting at s[i] (1..4), or 0 when the
// bytes there are no well-formed sequence (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF).
std::size_t utf8_length(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned c = b(i);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else
        return 0;
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

void escaped(std::string_view s, std::string& out, std::size_t max_chars, bool& cut) {
    std::size_t chars = 0;
    cut = false;
    for (std::size_t i = 0; i < s.size();) {
        if (chars == max_chars) {
            cut = true;
            return;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = utf8_length(s, i);
        if (n == 1 && c >= 0x20 && c != 0x7F)
            out.push_back(static_cast<char>(c));
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (n == 0 || n == 1) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            n = 1;
        } else
            out.append(s.substr(i, n));
        i += n;
        ++chars;
    }
}

}  // namespace

std::string echo(std::string_view s) {
    std::string out = "'";
    bool cut = false;
    escaped(s, out, 40, cut);
    out += "'";
    if (cut) out += "... (" + std::to_string(s.size()) + " bytes)";
    return out;
}

std::string clean(std::string_view s) {
    std::string out;
    bool cut = false;
    escaped(s, out, 400, cut);
    if (cut) out += "...";
    return out;
}

bool is_ascii(std::string_view s) {
    unsigned char any = 0;
    for (char c : s)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

bool is_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void cp1252_to_utf8(std::string_view s, std::string& out) {
    // 0x80..0x9F of Windows-1252; the five unassigned bytes keep their C1
    // code points, as Windows' own conversion does.
    static const char16_t k80[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (char ch : s) {
        unsigned c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
            continue;
        }
        unsigned u = c < 0xA0 ? k80[c - 0x80] : c;
        if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

std::string suggest(std::string_view word, const std::vector<std::string>& candidates) {
    auto lower = [](std::string_view s) {
        std::string t(s);
        for (char& c : t)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return t;
    };
    // A candidate equal but for case wins ("--P" is "--p").
    for (const std::string& c : candidates)
        if (lower(c) == lower(word)) return c;
    std::string best;
    std::size_t best_d = 3;
    for (const std::string& c : candidates) {
        // Levenshtein distance, one row at a time.
        std::vector<std::size_t> row(c.size() + 1);
        for (std::size_t j = 0; j <= c.size(); ++j)
            row[j] = j;
        for (std::size_t i = 1; i <= word.size(); ++i) {
            std::size_t diag = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= c.size(); ++j) {
                std::size_t up = row[j];
                row[j] = std::min(
                    {row[j] + 1, row[j - 1] + 1, diag + (word[i - 1] == c[j - 1] ? 0u : 1u)});
                diag = up;
            }
        }
        // Short names need a closer match: "x" is no typo of "p".
        std::size_t len = c.size() - std::min(c.find_first_not_of('-'), c.size());
        std::size_t limit = len <= 2 ? 0 : len <= 5 ? 1 : 2;
        if (row[c.size()] <= limit && row[c.size()] < best_d) {
            best_d = row[c.size()];
            best = c;
        }
    }
    return best;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A word as a person types it into a shell: quoted where it holds a space
// or a character the shell reads.
std::string shell_word(const std::string& w) {
    if (!w.empty() && w.find_first_of(" \t'\"$*?[]()&;|<>`\\#~!{}") == std::string::npos) return w;
    std::string q = "\"";
    for (char c : w) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace kcli

// csv_encoding.cpp - the encoding and line ends of a CSV file: UTF-16 (with
// or without its byte order mark) decoded as read, UTF-8 with or without a
// BOM, Windows-1252 where a record is no UTF-8, CR-only line ends.
#include "csv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "text.h"

namespace kcli {

void CsvReader::utf16_to_utf8(std::string_view in, std::string& out) {
    // UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.  What
    // does not make a whole unit (or pair) yet is left in raw16_.
    std::size_t i = 0;
    auto unit = [&](std::size_t at) -> unsigned {
        unsigned a = static_cast<unsigned char>(in[at]), b = static_cast<unsigned char>(in[at + 1]);
        return utf16_ == 1 ? a | b << 8 : a << 8 | b;
    };
    auto put = [&](unsigned cp) {
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    };
    while (i + 2 <= in.size()) {
        unsigned u = unit(i);
        if (u >= 0xD800 && u < 0xDC00) {
            if (i + 4 > in.size()) break;
            unsigned v = unit(i + 2);
            if (v >= 0xDC00 && v < 0xE000) {
                put(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                i += 4;
                continue;
            }
            put(0xFFFD);
        } else if (u >= 0xDC00 && u < 0xE000)
            put(0xFFFD);
        else
            put(u);
        i += 2;
    }
    raw16_.assign(in.substr(i));
}

void CsvReader::detect(std::string_view first) {
    detected_ = true;
    // UTF-16 (Excel's "Unicode text"): by its byte order mark, or without
    // one by the NUL bytes of its ASCII characters (every second byte).
    bool le = first.starts_with("\xFF\xFE"), be = first.starts_with("\xFE\xFF");
    bool found = false;
    if (!le && !be && first.size() >= 4) {
        std::size_t nul_even = 0, nul_odd = 0,
                    n = std::min<std::size_t>(first.size() & ~std::size_t(1), 4096);
        for (std::size_t i = 0; i < n; ++i)
            if (first[i] == '\0') ++(i % 2 ? nul_odd : nul_even);
        // ASCII text in UTF-16LE has NUL at odd offsets, in UTF-16BE at even.
        if (nul_odd * 10 >= n * 4 && nul_even * 10 < n)
            le = found = true;
        else if (nul_even * 10 >= n * 4 && nul_odd * 10 < n)
            be = found = true;
    }
    if (le || be) {
        utf16_ = le ? 1 : 2;
        encoding_ = std::string(le ? "UTF-16LE" : "UTF-16BE") + (found ? " (no BOM)" : " (BOM)");
        if (found && notes_)
            std::fprintf(
                stderr, "%s: note: %s has no byte order mark but the NUL bytes of %s: read as %s\n",
                command_.c_str(), name_.c_str(), le ? "UTF-16LE" : "UTF-16BE",
                le ? "UTF-16LE" : "UTF-16BE");
        // The bytes read so far are decoded in place of the raw ones.
        std::string raw(first.substr(found ? 0 : 2)), out;
        utf16_to_utf8(raw, out);
        std::memcpy(buf_.data(), out.data(), out.size());
        begin_ = 0;
        end_ = out.size();
        first = std::string_view(buf_.data(), end_);
        if (first.starts_with("\xEF\xBB\xBF")) {  // U+FEFF after a BOM-less guess
            begin_ += 3;
            first.remove_prefix(3);
        }
    } else if (first.starts_with("\xEF\xBB\xBF")) {
        begin_ += 3;
        first.remove_prefix(3);
        encoding_ = "UTF-8 (BOM)";
    }
    const char* lf = static_cast<const char*>(std::memchr(first.data(), '\n', first.size()));
    const char* cr = static_cast<const char*>(std::memchr(first.data(), '\r', first.size()));
    if (cr != nullptr && (lf == nullptr || cr < lf) &&
        (cr + 1 == first.data() + first.size() || cr[1] != '\n'))
        eol_ = '\r';
    // The encoding from what was read first, up to its last line end (a
    // sequence cut by the end of the buffer is no fault).
    std::size_t upto = first.size();
    if (!eof_) {
        auto last = first.rfind(eol_);
        upto = last == std::string_view::npos ? 0 : last;
    }
    if (!is_utf8(first.substr(0, upto))) {
        cp1252_ = true;
        encoding_ = "Windows-1252";
    }
}

std::string_view CsvReader::decode(std::string_view raw) {
    if (is_ascii(raw) || (!cp1252_ && is_utf8(raw))) return raw;
    if (!note_given_) {
        note_given_ = true;
        if (!cp1252_) encoding_ = "UTF-8 and Windows-1252";
        held_note_ = notes_;
        if (!hold_notes_) print_notes();
    }
    conv_.clear();
    cp1252_to_utf8(raw, conv_);
    return conv_;
}

void CsvReader::print_notes() {
    if (!held_note_) return;
    held_note_ = false;
    std::fprintf(stderr, "%s: note: %s is not valid UTF-8: read as Windows-1252\n",
                 command_.c_str(), name_.c_str());
}

}  // namespace kcli

// csv.cpp - the CSV reader.
#include "csv.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "files.h"
#include "text.h"

namespace kcli {

void split_record(std::string_view text, char delim, Record& r, std::string& scratch) {
    r.fields.clear();
    r.ends.clear();
    r.text = text;
    r.quoted = false;
    const char *p = text.data(), *e = p + text.size();
    if (std::memchr(p, '"', text.size()) == nullptr) {
        for (;;) {
            const char* q =
                static_cast<const char*>(std::memchr(p, delim, static_cast<std::size_t>(e - p)));
            const char* stop = q ? q : e;
            r.fields.emplace_back(p, static_cast<std::size_t>(stop - p));
            r.ends.push_back(static_cast<std::size_t>(stop - text.data()));
            if (q == nullptr) return;
            p = q + 1;
        }
    }
    r.quoted = true;
    scratch.clear();
    scratch.reserve(text.size());  // never reallocated below: the views stay valid
    for (;;) {
        if (p != e && *p == '"') {
            // Quoted: up to the lone closing quote; what follows it up to the
            // delimiter is kept as it is.
            std::size_t from = scratch.size();
            ++p;
            while (p != e) {
                if (*p == '"') {
                    if (p + 1 != e && p[1] == '"') {
                        scratch.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                scratch.push_back(*p++);
            }
            while (p != e && *p != delim)
                scratch.push_back(*p++);
            r.fields.emplace_back(scratch.data() + from, scratch.size() - from);
        } else {
            const char* q =
                static_cast<const char*>(std::memchr(p, delim, static_cast<std::size_t>(e - p)));
            const char* stop = q ? q : e;
            r.fields.emplace_back(p, static_cast<std::size_t>(stop - p));
            p = stop;
        }
        r.ends.push_back(static_cast<std::size_t>(p - text.data()));
        if (p == e) return;
        ++p;  // the delimiter
    }
}

CsvReader::CsvReader(const std::string& path, const Options& opt)
    : command_(opt.command),
      notes_(opt.notes),
      delim_(opt.delim),
      force_comma_(opt.decimal_comma),
      header_at_(opt.header_line) {
    if (path == "-") {
        file_ = stdin;
        set_binary(stdin);
        name_ = "<stdin>";
    } else {
        name_ = clean(path);
        file_ = open_file(path, "rb");
        if (file_ == nullptr)
            throw IoError("cannot open input " + name_ + ": " + std::strerror(errno));
        own_ = true;
    }
    buf_.resize(2 * kMaxLine + 4096);
}

CsvReader::CsvReader(std::string_view data, const Options& opt)
    : name_("<data>"),
      command_(opt.command),
      notes_(opt.notes),
      mem_(data),
      from_mem_(true),
      delim_(opt.delim),
      force_comma_(opt.decimal_comma),
      header_at_(opt.header_line) {
    buf_.resize(2 * kMaxLine + 4096);
}

CsvReader::~CsvReader() {
    if (own_) std::fclose(file_);
}

std::size_t CsvReader::read_some(char* to, std::size_t room) {
    if (from_mem_) {
        std::size_t n = std::min(room, mem_.size());
        std::memcpy(to, mem_.data(), n);
        mem_.remove_prefix(n);
        return n;
    }
    // What is there, not a full buffer: a logger's pipe is read as it comes.
    for (;;) {
#ifdef _WIN32
        int got =
            _read(_fileno(file_), to, static_cast<unsigned>(std::min<std::size_t>(room, 1 << 30)));
#else
        ssize_t got = ::read(fileno(file_), to, room);
#endif
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw IoError("cannot read " + name_ + ": " + std::strerror(errno));
        return static_cast<std::size_t>(got);
    }
}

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

bool CsvReader::fill() {
    if (eof_) return false;
    std::size_t from = std::min(begin_, keep_);
    if (end_ - from >= buf_.size()) {
        // No room left: the start of the file is given up (no fallback).
        keep_ = static_cast<std::size_t>(-1);
        from = begin_;
    }
    if (from > 0) {
        std::memmove(buf_.data(), buf_.data() + from, end_ - from);
        end_ -= from;
        begin_ -= from;
        if (keep_ != static_cast<std::size_t>(-1)) keep_ -= from;
    }
    std::size_t room = buf_.size() - end_, n;
    // The first read is decoded in place if it is UTF-16, which may take
    // 3 bytes of UTF-8 for 2: it fills two thirds of the buffer at most.
    if (!detected_) room = room / 3 * 2;
    if (utf16_ != 0) {
        // UTF-8 of UTF-16 takes at most 3 bytes for 2.
        std::string raw = raw16_, out;
        std::size_t want = room / 3 * 2;
        raw.resize(raw16_.size() + want);
        std::size_t got = read_some(raw.data() + raw16_.size(), want);
        hash_.update(raw.data() + raw16_.size(), got);
        if (got == 0) {
            n = 0;
            if (!raw16_.empty()) {
                out = "\xEF\xBF\xBD";  // an odd last byte
                raw16_.clear();
                n = out.size();
                std::memcpy(buf_.data() + end_, out.data(), n);
                end_ += n;
                return true;
            }
        } else {
            raw.resize(raw16_.size() + got);
            utf16_to_utf8(raw, out);
            n = out.size();
            std::memcpy(buf_.data() + end_, out.data(), n);
            end_ += n;
            return true;  // (nothing new when only half a unit came: the caller reads on)
        }
    } else {
        n = read_some(buf_.data() + end_, room);
        hash_.update(buf_.data() + end_, n);
    }
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    return true;
}

// Finds the end of the record at buf_[begin_]: the first line end outside
// quotes.  Returns false when the buffer ends first.
bool CsvReader::next_line(std::string_view& text, long& line) {
    std::size_t scan = 0;
    for (;;) {
        const char* s = buf_.data() + begin_;
        const std::size_t avail = end_ - begin_;
        const char* nl = static_cast<const char*>(std::memchr(s + scan, eol_, avail - scan));
        std::size_t stop = nl ? static_cast<std::size_t>(nl - s) : avail;
        bool found = nl != nullptr;
        long lines = 1;
        if (std::memchr(s, '"', stop) != nullptr) {
            // Quotes: follow them from the start of the record, so that a
            // line end inside a quoted field does not end it.
            found = false;
            bool inq = false, field_start = true;
            auto is_delim = [&](char c) {
                return delim_ ? c == delim_ : (c == ',' || c == ';' || c == '\t');
            };
            lines = 1;
            std::size_t i = 0;
            for (; i < avail; ++i) {
                char c = s[i];
                if (inq) {
                    if (c == eol_) ++lines;
                    if (c == '"') {
                        if (i + 1 < avail && s[i + 1] == '"')
                            ++i;
                        else
                            inq = false;
                    }
                    continue;
                }
                if (c == eol_) {
                    found = true;
                    break;
                }
                if (is_delim(c))
                    field_start = true;
                else {
                    if (c == '"' && field_start) inq = true;
                    field_start = false;
                }
            }
            stop = i;
        }
        if (!found && !eof_ && avail >= kMaxLine)
            throw InputError(name_ + ":" + std::to_string(line_ + 1) +
                             ": a line longer than 1 MiB (" + std::to_string(kMaxLine) +
                             " bytes without a line end): is this a CSV file?");
        if (found || eof_) {
            if (!found && avail == 0) return false;
            if (found && stop > kMaxLine)
                throw InputError(name_ + ":" + std::to_string(line_ + 1) +
                                 ": a line longer than 1 MiB (" + std::to_string(kMaxLine) +
                                 " bytes without a line end): is this a CSV file?");
            std::size_t len = stop;
            if (eol_ == '\n' && len > 0 && s[len - 1] == '\r') --len;
            text = std::string_view(s, len);
            begin_ += found ? stop + 1 : stop;
            line = line_ + 1;
            line_ += lines;
            return true;
        }
        scan = avail;
        if (!fill()) scan = 0;  // at the end: take what is left as the last record
    }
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

bool CsvReader::next(Record& r) {
    if (put_back_) {
        put_back_ = false;
        split_record(back_text_, delim_, r, back_scratch_);
        r.line = back_line_;
        return true;
    }
    std::string_view text;
    long line = 0;
    for (;;) {
        if (!next_line(text, line)) return false;
        split_record(decode(text), delim_, r, scratch_);
        r.line = line;
        if (!blank(r)) return true;
    }
}

void CsvReader::put_back(const Record& r) {
    back_text_.assign(r.text);
    back_line_ = r.line;
    put_back_ = true;
}

}  // namespace kcli

// csv.cpp - the CSV reader: its input (a file, standard input or bytes in
// memory) read by blocks, and the records found in it.
#include "csv.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "paths.h"
#include "text.h"

namespace kcli {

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

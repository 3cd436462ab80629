// table.cpp - line reader, CSV splitting and the three output formats.
#include "table.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kcli {

std::size_t format_double(char *buf, double v) {
    auto r = std::to_chars(buf, buf + 32, v);
    return static_cast<std::size_t>(r.ptr - buf);
}

// ---- input ---------------------------------------------------------------

LineReader::LineReader(const std::string &path) : buf_(1 << 20) {
    if (path == "-") {
        file_ = stdin;
        name_ = "<stdin>";
    } else {
        file_ = std::fopen(path.c_str(), "rb");
        if (file_ == nullptr) throw InputError("cannot open input " + path + ": " + std::strerror(errno));
        own_ = true;
        name_ = path;
    }
}

LineReader::~LineReader() {
    if (own_) std::fclose(file_);
}

bool LineReader::fill() {
    if (eof_) return false;
    if (begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    std::size_t n = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
    if (n == 0) {
        if (std::ferror(file_)) throw IoError("cannot read " + name_ + ": " + std::strerror(errno));
        eof_ = true;
        return false;
    }
    end_ += n;
    return true;
}

bool LineReader::next(std::string_view &line) {
    for (;;) {
        const char *start = buf_.data() + begin_;
        const void *nl = std::memchr(start, '\n', end_ - begin_);
        if (nl != nullptr) {
            std::size_t len = static_cast<std::size_t>(static_cast<const char *>(nl) - start);
            begin_ += len + 1;
            if (len > 0 && start[len - 1] == '\r') --len;
            line = std::string_view(start, len);
            ++line_;
            return true;
        }
        if (!fill()) {
            if (begin_ == end_) return false;
            start = buf_.data() + begin_;
            std::size_t len = end_ - begin_;
            begin_ = end_;
            if (len > 0 && start[len - 1] == '\r') --len;
            line = std::string_view(start, len);
            ++line_;
            return true;
        }
    }
}

void split_fields(std::string_view line, char delim, std::vector<std::string_view> &fields) {
    fields.clear();
    const char *p = line.data(), *e = p + line.size();
    if (std::memchr(p, '"', line.size()) == nullptr) {
        for (;;) {
            const char *q = static_cast<const char *>(std::memchr(p, delim, static_cast<std::size_t>(e - p)));
            if (q == nullptr) {
                fields.emplace_back(p, static_cast<std::size_t>(e - p));
                return;
            }
            fields.emplace_back(p, static_cast<std::size_t>(q - p));
            p = q + 1;
        }
    }
    // Quoted fields: a delimiter inside "..." does not split.
    const char *start = p;
    bool quoted = false;
    for (; p != e; ++p) {
        if (*p == '"') quoted = !quoted;
        else if (*p == delim && !quoted) {
            fields.emplace_back(start, static_cast<std::size_t>(p - start));
            start = p + 1;
        }
    }
    fields.emplace_back(start, static_cast<std::size_t>(e - start));
}

// ---- output --------------------------------------------------------------

void Sink::flush() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size())
        throw IoError(std::string("cannot write the output: ") + std::strerror(errno));
    buf_.clear();
}

namespace {

void json_string(Sink &s, std::string_view t) {
    // A quoted CSV field appears without its quotes.
    std::string unquoted;
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
        for (std::size_t i = 1; i + 1 < t.size(); ++i) {
            unquoted.push_back(t[i]);
            if (t[i] == '"' && i + 2 < t.size() && t[i + 1] == '"') ++i;
        }
        t = unquoted;
    }
    s.put('"');
    for (char c : t) {
        if (c == '"' || c == '\\') {
            s.put('\\');
            s.put(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
            s.put(esc);
        } else {
            s.put(c);
        }
    }
    s.put('"');
}

void json_number(Sink &s, double v) {
    if (std::isfinite(v)) s.number(v);
    else s.put("null");
}

std::string cell_text(const Cell &c) {
    switch (c.type) {
    case Cell::Text:
    case Cell::Input: return std::string(c.text);
    case Cell::Number: {
        char tmp[40];
        return std::string(tmp, format_double(tmp, c.v));
    }
    case Cell::Empty: break;
    }
    return "-";
}

}  // namespace

Writer::Writer(Format format, Sink &sink, char delim, bool vertical)
    : format_(format), sink_(sink), delim_(delim), vertical_(vertical) {}

void Writer::begin(const std::vector<Column> &columns) {
    columns_ = columns;
    switch (format_) {
    case Format::Csv:
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i) sink_.put(delim_);
            sink_.put(columns_[i].header);
        }
        sink_.put('\n');
        break;
    case Format::Json: {
        sink_.put("{\"units\": {");
        bool first = true;
        for (const Column &c : columns_) {
            if (c.unit.empty()) continue;
            if (!first) sink_.put(", ");
            first = false;
            json_string(sink_, c.name);
            sink_.put(": ");
            json_string(sink_, c.unit);
        }
        sink_.put("},\n\"rows\": [");
        break;
    }
    case Format::Table:
        std::vector<std::string> head;
        for (const Column &c : columns_) head.push_back(c.header);
        pending_.push_back(std::move(head));
        break;
    }
}

void Writer::row(std::string_view raw, std::size_t first_new, const std::vector<Cell> &cells) {
    switch (format_) {
    case Format::Csv: {
        std::size_t i = 0;
        if (!raw.empty()) {
            sink_.put(raw);
            i = first_new;
        }
        for (; i < cells.size(); ++i) {
            if (i) sink_.put(delim_);
            const Cell &c = cells[i];
            if (c.type == Cell::Number) sink_.number(c.v);
            else if (c.type != Cell::Empty) sink_.put(c.text);
        }
        sink_.put('\n');
        break;
    }
    case Format::Json: {
        sink_.put(rows_ ? ",\n  {" : "\n  {");
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) sink_.put(", ");
            json_string(sink_, columns_[i].name);
            sink_.put(": ");
            const Cell &c = cells[i];
            switch (c.type) {
            case Cell::Text: json_string(sink_, c.text); break;
            case Cell::Input:
            case Cell::Number: json_number(sink_, c.v); break;
            case Cell::Empty: sink_.put("null"); break;
            }
        }
        sink_.put('}');
        break;
    }
    case Format::Table: {
        std::vector<std::string> line;
        line.reserve(cells.size());
        for (const Cell &c : cells) line.push_back(cell_text(c));
        if (widths_fixed_) table_line(line);
        else {
            pending_.push_back(std::move(line));
            if (pending_.size() > 1000) flush_table();
        }
        break;
    }
    }
    ++rows_;
}

void Writer::table_line(const std::vector<std::string> &cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        sink_.put(cells[i]);
        if (i + 1 == cells.size()) break;
        std::size_t w = i < widths_.size() ? widths_[i] : 0;
        std::size_t pad = cells[i].size() < w ? w - cells[i].size() : 0;
        sink_.put(std::string(pad + 2, ' '));
    }
    sink_.put('\n');
}

void Writer::flush_table() {
    widths_.assign(columns_.size(), 0);
    for (const auto &line : pending_)
        for (std::size_t i = 0; i < line.size() && i < widths_.size(); ++i)
            widths_[i] = std::max(widths_[i], line[i].size());
    widths_fixed_ = true;
    for (const auto &line : pending_) table_line(line);
    pending_.clear();
}

void Writer::end() {
    switch (format_) {
    case Format::Csv: break;
    case Format::Json: sink_.put(rows_ ? "\n]}\n" : "]}\n"); break;
    case Format::Table:
        if (vertical_ && rows_ == 1 && !widths_fixed_) {
            // quantity, value, unit: one line each.
            std::size_t wn = 8, wv = 5;
            const auto &values = pending_[1];
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                wn = std::max(wn, columns_[i].name.size());
                wv = std::max(wv, values[i].size());
            }
            auto line = [&](const std::string &a, const std::string &b, const std::string &c) {
                sink_.put(a);
                sink_.put(std::string(wn - a.size() + 2, ' '));
                sink_.put(b);
                if (!c.empty()) {
                    sink_.put(std::string(wv - b.size() + 2, ' '));
                    sink_.put(c);
                }
                sink_.put('\n');
            };
            line("quantity", "value", "unit");
            for (std::size_t i = 0; i < columns_.size(); ++i) line(columns_[i].name, values[i], columns_[i].unit);
            pending_.clear();
        } else if (!widths_fixed_) {
            flush_table();
        }
        break;
    }
    sink_.flush();
}

}  // namespace kcli

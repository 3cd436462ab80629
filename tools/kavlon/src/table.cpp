// table.cpp - the three output formats.
#include "table.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "paths.h"

namespace kcli {

std::size_t format_double(char* buf, double v, const NumberFormat& f) {
    if (std::isnan(v)) {
        std::memcpy(buf, "nan", 3);
        return 3;
    }
    if (std::isinf(v)) {
        std::memcpy(buf, v < 0 ? "-inf" : "inf", v < 0 ? 4 : 3);
        return v < 0 ? 4 : 3;
    }
    auto r = f.digits > 0 ? std::to_chars(buf, buf + 40, v, std::chars_format::general, f.digits)
                          : std::to_chars(buf, buf + 40, v);
    std::size_t n = static_cast<std::size_t>(r.ptr - buf);
    if (f.comma)
        for (std::size_t i = 0; i < n; ++i)
            if (buf[i] == '.') buf[i] = ',';
    return n;
}

void Sink::flush() {
    if (buf_.empty()) return;
    // The part of an open row goes into its digest before the buffer is reused.
    if (row_at_ < buf_.size() && done_ + buf_.size() > row_start_) {
        for (std::size_t i = row_at_; i < buf_.size(); ++i)
            row_ = (row_ ^ static_cast<unsigned char>(buf_[i])) * 16777619u;
    }
    hash_.update(buf_.data(), buf_.size());
    if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size())
        throw IoError("cannot write " + (name_.empty() ? std::string("the output") : name_) + ": " +
                      std::strerror(write_errno(errno, name_)) + note_);
    done_ += buf_.size();
    buf_.clear();
    row_at_ = 0;
}

std::uint32_t Sink::end_row() {
    for (std::size_t i = row_at_; i < buf_.size(); ++i)
        row_ = (row_ ^ static_cast<unsigned char>(buf_[i])) * 16777619u;
    row_at_ = buf_.size();
    return row_;
}

void json_string(std::string& out, std::string_view t) {
    out.push_back('"');
    for (char c : t) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += esc;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

namespace {

void json_put(Sink& s, std::string_view t) {
    std::string out;
    json_string(out, t);
    s.put(out);
}

}  // namespace

Writer::Writer(const Style& style, Sink& sink, bool vertical)
    : style_(style), sink_(sink), vertical_(vertical), eol_(style.excel ? "\r\n" : "\n") {}

std::string Writer::cell_text(const Cell& c) const {
    switch (c.type) {
        case Cell::Text:
            return std::string(c.text);
        case Cell::Input: {
            // A number as read: in the output's decimal mark.
            std::string t(c.text);
            if (style_.number.comma)
                std::replace(t.begin(), t.end(), '.', ',');
            else
                std::replace(t.begin(), t.end(), ',', '.');
            return t;
        }
        case Cell::Number: {
            char tmp[48];
            return std::string(tmp, format_double(tmp, c.v, style_.number));
        }
        case Cell::Empty:
            break;
    }
    return style_.format == Format::Table ? "-" : "";
}

void Writer::csv_text(std::string_view t) {
    // RFC 4180: a field holding the separator, a quote or a line end is
    // quoted, its quotes doubled.
    bool quote = false;
    for (char c : t)
        if (c == style_.delim || c == '"' || c == '\n' || c == '\r') quote = true;
    if (!quote) {
        sink_.put(t);
        return;
    }
    sink_.put('"');
    for (char c : t) {
        if (c == '"') sink_.put('"');
        sink_.put(c);
    }
    sink_.put('"');
}

void Writer::begin(const std::vector<Column>& columns) {
    columns_ = columns;
    // JSON keys are unique: a second "point" becomes "point_2".
    keys_.clear();
    for (const Column& c : columns_) {
        std::string k = c.name;
        for (int n = 2; std::find(keys_.begin(), keys_.end(), k) != keys_.end(); ++n)
            k = c.name + "_" + std::to_string(n);
        keys_.push_back(k);
    }
    switch (style_.format) {
        case Format::Csv:
            if (style_.excel) sink_.put("\xEF\xBB\xBF");
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                if (i) sink_.put(style_.delim);
                csv_text(columns_[i].header);
            }
            sink_.put(eol_);
            break;
        case Format::Json: {
            sink_.put("{\"units\": {");
            bool first = true;
            for (std::size_t i = 0; i < columns_.size(); ++i) {
                if (columns_[i].unit.empty()) continue;
                if (!first) sink_.put(", ");
                first = false;
                json_put(sink_, keys_[i]);
                sink_.put(": ");
                json_put(sink_, columns_[i].unit);
            }
            sink_.put("},\n\"rows\": [");
            break;
        }
        case Format::Table: {
            std::vector<std::string> head;
            for (const Column& c : columns_)
                head.push_back(c.header);
            pending_.push_back(std::move(head));
            break;
        }
    }
}

void Writer::row(std::string_view raw, std::size_t first_new, const std::vector<Cell>& cells) {
    switch (style_.format) {
        case Format::Csv: {
            std::size_t i = 0;
            sink_.begin_row();
            if (!raw.empty()) {
                sink_.put(raw);
                i = first_new;
            }
            for (; i < cells.size(); ++i) {
                if (i) sink_.put(style_.delim);
                const Cell& c = cells[i];
                if (c.type == Cell::Number)
                    sink_.number(c.v, style_.number);
                else if (c.type == Cell::Input)
                    csv_text(cell_text(c));
                else if (c.type != Cell::Empty)
                    csv_text(c.text);
            }
            digest_ = sink_.end_row();
            sink_.put(eol_);
            break;
        }
        case Format::Json: {
            sink_.put(rows_ ? ",\n  {" : "\n  {");
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (i) sink_.put(", ");
                json_put(sink_, keys_[i]);
                sink_.put(": ");
                const Cell& c = cells[i];
                switch (c.type) {
                    case Cell::Text:
                        json_put(sink_, c.text);
                        break;
                    case Cell::Input:
                    case Cell::Number:
                        if (std::isfinite(c.v))
                            sink_.number(c.v, NumberFormat{style_.number.digits, false});
                        else
                            sink_.put("null");
                        break;
                    case Cell::Empty:
                        sink_.put("null");
                        break;
                }
            }
            sink_.put('}');
            break;
        }
        case Format::Table: {
            std::vector<std::string> line;
            line.reserve(cells.size());
            for (const Cell& c : cells)
                line.push_back(cell_text(c));
            if (widths_fixed_)
                table_line(line);
            else {
                pending_.push_back(std::move(line));
                if (pending_.size() > 1000) flush_table();
            }
            break;
        }
    }
    ++rows_;
}

void Writer::table_line(const std::vector<std::string>& cells) {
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
    for (const auto& line : pending_)
        for (std::size_t i = 0; i < line.size() && i < widths_.size(); ++i)
            widths_[i] = std::max(widths_[i], line[i].size());
    widths_fixed_ = true;
    for (const auto& line : pending_)
        table_line(line);
    pending_.clear();
}

void Writer::end(const std::string& extra) {
    switch (style_.format) {
        case Format::Csv:
            break;
        case Format::Json:
            sink_.put(rows_ ? "\n]" : "]");
            if (!extra.empty()) {
                sink_.put(",\n");
                sink_.put(extra);
            }
            sink_.put("}\n");
            break;
        case Format::Table:
            if (vertical_ && rows_ == 1 && !widths_fixed_) {
                // quantity, value, unit: one line each.
                std::size_t wn = 8, wv = 5;
                const auto& values = pending_[1];
                for (std::size_t i = 0; i < columns_.size(); ++i) {
                    wn = std::max(wn, columns_[i].name.size());
                    wv = std::max(wv, values[i].size());
                }
                auto line = [&](const std::string& a, const std::string& b, const std::string& c) {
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
                for (std::size_t i = 0; i < columns_.size(); ++i)
                    line(columns_[i].name, values[i], columns_[i].unit);
                pending_.clear();
            } else if (!widths_fixed_) {
                flush_table();
            }
            break;
    }
    sink_.flush();
}

}  // namespace kcli

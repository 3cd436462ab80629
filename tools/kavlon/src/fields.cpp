// fields.cpp - the fields of one CSV record.
#include "fields.h"

#include <cstring>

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

}  // namespace kcli

// spool.cpp - the row digests of a run, spooled to a temporary file.
#include "spool.h"

#include "errors.h"

namespace kcli {

DigestSpool::~DigestSpool() {
    if (file_ != nullptr) std::fclose(file_);
}

void DigestSpool::add(std::uint32_t d) {
    static const char hex[] = "0123456789abcdef";
    char text[8];
    for (int i = 7; i >= 0; --i, d >>= 4)
        text[i] = hex[d & 15];
    buf_.append(text, 8);
    ++count_;
    if (buf_.size() < (1u << 16) || no_file_) return;
    if (file_ == nullptr && (file_ = std::tmpfile()) == nullptr) {
        no_file_ = true;  // kept in memory
        return;
    }
    if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size())
        throw IoError("cannot write the row digests to a temporary file (the record needs them)");
    buf_.clear();
}

}  // namespace kcli

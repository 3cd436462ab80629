// spool.h - the digests of the rows a run writes (8 hex digits a row), kept
// in an unnamed temporary file rather than in memory, so that a run's memory
// stays the same at 10^7 rows as at 10.  Where no temporary file can be
// made (a Windows host without a writable temporary folder), in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kcli {

class DigestSpool {
  public:
    DigestSpool() = default;
    ~DigestSpool();
    DigestSpool(const DigestSpool&) = delete;
    DigestSpool& operator=(const DigestSpool&) = delete;
    void add(std::uint32_t digest);
    long count() const { return count_; }
    // Calls put(std::string_view) with the whole text, in pieces.
    template <class Put>
    void replay(Put&& put) {
        if (file_ != nullptr) {
            std::fflush(file_);
            std::rewind(file_);
            char buf[65536];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;)
                put(std::string_view(buf, n));
            std::fseek(file_, 0, SEEK_END);
        }
        put(std::string_view(buf_));
    }

  private:
    std::FILE* file_ = nullptr;
    bool no_file_ = false;
    std::string buf_;
    long count_ = 0;
};

}  // namespace kcli

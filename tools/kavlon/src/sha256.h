// sha256.h - SHA-256 (FIPS 180-4) of a byte stream: the digests of the
// record of a run.  OpenSSL's libcrypto computes it where the tool is built
// with it (KAVLON_TOOL_LIBCRYPTO: Linux), with the processor's SHA
// instructions where it has them; Windows' CNG (BCrypt) in kavlon.exe; the
// code of sha256.cpp in the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kcli {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const void* data, std::size_t n);
    // The digest as 64 lower-case hex digits; ends the stream.
    std::string hex();
    // The digest's 32 bytes; ends the stream.
    std::string bytes();

  private:
#if defined(KAVLON_TOOL_LIBCRYPTO) || defined(_WIN32)
    void* ctx_ = nullptr;  // EVP_MD_CTX, BCRYPT_HASH_HANDLE
#else
    void block(const unsigned char* p);
    std::uint32_t h_[8];
    unsigned char buf_[64];
    std::size_t used_ = 0;
    std::uint64_t bytes_ = 0;
#endif
};

}  // namespace kcli

// sign.cpp - ECDSA P-256 signatures of records through libcrypto (sign.h).
#include "sign.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "errors.h"
#include "files.h"
#include "sha256.h"
#include "text.h"

#ifdef KAVLON_TOOL_LIBCRYPTO
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kcli {

namespace {

[[maybe_unused]] std::string read_file(const std::string& path, const char* what) {
    std::FILE* f = open_file(path, "rb");
    if (f == nullptr)
        throw IoError("cannot open " + std::string(what) + " " + clean(path) + ": " +
                      std::strerror(errno));
    std::string text;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

[[noreturn, maybe_unused]] void not_built() {
    throw InputError(
        "this kavlon is built without signatures (they need OpenSSL's libcrypto: the Linux "
        "tool signs and checks them)");
}

#ifdef KAVLON_TOOL_LIBCRYPTO
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// A key of ECDSA on P-256 (prime256v1), the one scheme the records use.
bool p256(EVP_PKEY* k) {
    if (EVP_PKEY_get_base_id(k) != EVP_PKEY_EC) return false;
    char group[64] = {};
    size_t len = 0;
    return EVP_PKEY_get_group_name(k, group, sizeof group, &len) == 1 &&
           std::strcmp(group, "prime256v1") == 0;
}

std::string fingerprint(EVP_PKEY* k) {
    unsigned char* der = nullptr;
    int n = i2d_PUBKEY(k, &der);
    if (n <= 0) return {};
    Sha256 h;
    h.update(der, static_cast<std::size_t>(n));
    OPENSSL_free(der);
    return h.hex();
}

// Writes text to a new file (mode: 0600 for a private key); refuses an
// existing one.
void write_new(const std::string& path, const std::string& text, bool secret) {
#ifndef _WIN32
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0644);
    if (fd < 0)
        throw IoError("cannot write " + clean(path) + ": " + std::strerror(errno) +
                      (errno == EEXIST ? " (a key is never replaced)" : ""));
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    if (!ok) throw IoError("cannot write " + clean(path) + ": " + std::strerror(err));
#else
    (void)path, (void)text, (void)secret;
    not_built();
#endif
}

std::string bio_text(BIO* b) {
    char* data = nullptr;
    long n = BIO_get_mem_data(b, &data);
    return std::string(data, static_cast<std::size_t>(n));
}
#endif

}  // namespace

bool signing_built() {
#ifdef KAVLON_TOOL_LIBCRYPTO
    return true;
#else
    return false;
#endif
}

void make_key_pair(const std::string& name, std::string& key_file, std::string& pub_file) {
#ifdef KAVLON_TOOL_LIBCRYPTO
    key_file = name + ".key.pem";
    pub_file = name + ".pub.pem";
    Pkey k(EVP_EC_gen("P-256"));
    if (!k) throw IoError("cannot make a key: libcrypto refused");
    std::unique_ptr<BIO, BioFree> priv(BIO_new(BIO_s_mem())), pub(BIO_new(BIO_s_mem()));
    if (!priv || !pub ||
        PEM_write_bio_PrivateKey(priv.get(), k.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(pub.get(), k.get()) != 1)
        throw IoError("cannot make a key: libcrypto refused");
    write_new(pub_file, bio_text(pub.get()), false);
    write_new(key_file, bio_text(priv.get()), true);
#else
    (void)name, (void)key_file, (void)pub_file;
    not_built();
#endif
}

namespace {

// Feeds the bytes of data, or of the file path, to update in pieces.
template <class Update>
bool feed(const std::string* data, const std::string* path, Update&& update) {
    if (data != nullptr) return update(data->data(), data->size());
    std::FILE* f = open_file(*path, "rb");
    if (f == nullptr) throw IoError("cannot open " + clean(*path) + ": " + std::strerror(errno));
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (std::size_t n; ok && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;)
        ok = update(buf.data(), n);
    std::fclose(f);
    return ok;
}

std::string sign_any(const std::string* data, const std::string* path,
                     const std::string& key_file) {
#ifdef KAVLON_TOOL_LIBCRYPTO
    const std::string pem = read_file(key_file, "the key");
    std::unique_ptr<BIO, BioFree> b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Pkey k(PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, nullptr));
    if (!k || !p256(k.get()))
        throw InputError(clean(key_file) +
                         " holds no private key of ECDSA P-256 (kavlon keygen NAME makes one)");
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    size_t len = 0;
    const bool ok = ctx &&
                    EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, k.get()) == 1 &&
                    feed(data, path,
                         [&](const void* p, std::size_t n) {
                             return EVP_DigestSignUpdate(ctx.get(), p, n) == 1;
                         }) &&
                    EVP_DigestSignFinal(ctx.get(), nullptr, &len) == 1;
    std::string sig(len, '\0');
    if (!ok ||
        EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len) != 1)
        throw IoError("cannot sign with " + clean(key_file) + ": libcrypto refused");
    sig.resize(len);
    return sig;
#else
    (void)data, (void)path, (void)key_file;
    not_built();
#endif
}

}  // namespace

std::string sign_data(const std::string& data, const std::string& key_file) {
    return sign_any(&data, nullptr, key_file);
}

std::string sign_file(const std::string& path, const std::string& key_file) {
    return sign_any(nullptr, &path, key_file);
}

std::optional<Signer> check_signature(const std::string& path, const std::string& sig,
                                      const std::vector<std::string>& key_files) {
#ifdef KAVLON_TOOL_LIBCRYPTO
    for (const std::string& file : key_files) {
        const std::string pem = read_file(file, "the key");
        std::unique_ptr<BIO, BioFree> b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
        int keys = 0;
        for (;;) {
            Pkey k(PEM_read_bio_PUBKEY(b.get(), nullptr, nullptr, nullptr));
            if (!k) break;
            if (!p256(k.get())) continue;
            ++keys;
            std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
            if (ctx &&
                EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, k.get()) == 1 &&
                feed(nullptr, &path,
                     [&](const void* p, std::size_t n) {
                         return EVP_DigestVerifyUpdate(ctx.get(), p, n) == 1;
                     }) &&
                EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()),
                                      sig.size()) == 1)
                return Signer{file, fingerprint(k.get())};
        }
        if (keys == 0)
            throw InputError(clean(file) +
                             " holds no public key of ECDSA P-256 (kavlon keygen NAME makes "
                             "NAME.pub.pem)");
    }
    return std::nullopt;
#else
    (void)path, (void)sig, (void)key_files;
    not_built();
#endif
}

}  // namespace kcli

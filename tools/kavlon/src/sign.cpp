// sign.cpp - ECDSA P-256 signatures of records through libcrypto (sign.h).
#include "sign.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "errors.h"
#include "paths.h"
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
#else
#include <windows.h>
#include <bcrypt.h>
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

// Writes text to a new file (mode: 0600 for a private key); refuses an
// existing one.
[[maybe_unused]] void write_new(const std::string& path, const std::string& text, bool secret) {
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
    (void)secret;  // a Windows file's access is its folder's
    HANDLE h = CreateFileW(native_path(path).wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw IoError("cannot write " + clean(path) + ": " +
                      (GetLastError() == ERROR_FILE_EXISTS ? "it exists (a key is never replaced)"
                                                           : "cannot create it"));
    DWORD done = 0;
    bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
              done == text.size() && FlushFileBuffers(h);
    CloseHandle(h);
    if (!ok) throw IoError("cannot write " + clean(path));
#endif
}

[[noreturn, maybe_unused]] void not_built() {
    throw InputError(
        "this kavlon is built without signatures (they need OpenSSL's libcrypto on Linux, "
        "Windows' CNG in kavlon.exe)");
}

#if defined(_WIN32) && !defined(KAVLON_TOOL_LIBCRYPTO)
// kavlon.exe checks signatures through Windows' CNG: the public keys of
// the PEM file (SubjectPublicKeyInfo of an ECDSA P-256 key, whose DER form
// is fixed: 26 bytes that name the scheme and the curve, then the point
// 04 X Y), the signature's DER (SEQUENCE of the INTEGERs r and s) made the
// 64 bytes r || s that BCryptVerifySignature takes.
constexpr unsigned char kSpkiP256[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                       0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

// The DER of each "-----BEGIN LABEL-----" block of pem (base64, RFC 7468).
std::vector<std::string> pem_blocks(const std::string& pem, const std::string& label) {
    std::vector<std::string> out;
    const std::string begin = "-----BEGIN " + label + "-----", end = "-----END " + label + "-----";
    for (std::size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at)) {
        at += begin.size();
        const std::size_t stop = pem.find(end, at);
        if (stop == std::string::npos) break;
        std::string der;
        unsigned int acc = 0;
        int bits = 0;
        for (std::size_t i = at; i < stop; ++i) {
            const char c = pem[i];
            int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                    : c >= 'a' && c <= 'z' ? c - 'a' + 26
                    : c >= '0' && c <= '9' ? c - '0' + 52
                    : c == '+'             ? 62
                    : c == '/'             ? 63
                                           : -1;
            if (v < 0) continue;  // line ends, padding
            acc = (acc << 6) | static_cast<unsigned int>(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                der.push_back(static_cast<char>((acc >> bits) & 0xFF));
            }
        }
        out.push_back(der);
        at = stop;
    }
    return out;
}

// r || s from the DER signature; empty when it is none.
std::string raw_signature(const std::string& der) {
    auto u = [&](std::size_t i) { return static_cast<unsigned char>(der[i]); };
    if (der.size() < 8 || u(0) != 0x30 || u(1) != der.size() - 2) return {};
    std::string raw;
    std::size_t at = 2;
    for (int k = 0; k < 2; ++k) {
        if (at + 2 > der.size() || u(at) != 0x02) return {};
        std::size_t len = u(at + 1);
        at += 2;
        if (at + len > der.size()) return {};
        std::string v = der.substr(at, len);
        at += len;
        while (v.size() > 32 && v[0] == '\0')
            v.erase(0, 1);
        if (v.size() > 32) return {};
        raw += std::string(32 - v.size(), '\0') + v;
    }
    return at == der.size() ? raw : std::string();
}

// The private key's PKCS #8 DER as OpenSSL and kavlon keygen write it for
// P-256: this head, d (32 bytes), then the public point (a1 44 03 42 00 04
// X Y).
constexpr unsigned char kPkcs8P256[] = {0x30, 0x81, 0x87, 0x02, 0x01, 0x00, 0x30, 0x13, 0x06,
                                        0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01, 0x06,
                                        0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07,
                                        0x04, 0x6d, 0x30, 0x6b, 0x02, 0x01, 0x01, 0x04, 0x20};
constexpr unsigned char kPkcs8Point[] = {0xa1, 0x44, 0x03, 0x42, 0x00, 0x04};

std::string pem_text(const std::string& der, const std::string& label) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (std::size_t i = 0; i < der.size(); i += 3) {
        unsigned int v = static_cast<unsigned char>(der[i]) << 16;
        if (i + 1 < der.size())
            v |= static_cast<unsigned int>(static_cast<unsigned char>(der[i + 1])) << 8;
        if (i + 2 < der.size()) v |= static_cast<unsigned char>(der[i + 2]);
        b64.push_back(digits[(v >> 18) & 63]);
        b64.push_back(digits[(v >> 12) & 63]);
        b64.push_back(i + 1 < der.size() ? digits[(v >> 6) & 63] : '=');
        b64.push_back(i + 2 < der.size() ? digits[v & 63] : '=');
    }
    std::string out = "-----BEGIN " + label + "-----\n";
    for (std::size_t i = 0; i < b64.size(); i += 64)
        out += b64.substr(i, 64) + "\n";
    return out + "-----END " + label + "-----\n";
}

// The DER of r || s: SEQUENCE { INTEGER r, INTEGER s }, each the shortest
// positive form.
std::string der_signature(const std::string& raw) {
    std::string body;
    for (int k = 0; k < 2; ++k) {
        std::string v = raw.substr(static_cast<std::size_t>(k) * 32, 32);
        while (v.size() > 1 && v[0] == '\0' && !(static_cast<unsigned char>(v[1]) & 0x80))
            v.erase(0, 1);
        if (static_cast<unsigned char>(v[0]) & 0x80) v.insert(v.begin(), '\0');
        body += '\x02';
        body += static_cast<char>(v.size());
        body += v;
    }
    return std::string(1, '\x30') + static_cast<char>(body.size()) + body;
}

struct Cng {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_KEY_HANDLE key = nullptr;
    Cng() {
        if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0)
            throw IoError("Windows' CNG has no ECDSA P-256");
    }
    ~Cng() {
        if (key != nullptr) BCryptDestroyKey(key);
        BCryptCloseAlgorithmProvider(alg, 0);
    }
    Cng(const Cng&) = delete;
    Cng& operator=(const Cng&) = delete;
};

bool cng_verify(const std::string& point, const std::string& digest, std::string raw) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0)
        throw IoError("cannot check a signature: Windows' CNG has no ECDSA P-256");
    std::string blob(sizeof(BCRYPT_ECCKEY_BLOB), '\0');
    BCRYPT_ECCKEY_BLOB head{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::memcpy(blob.data(), &head, sizeof head);
    blob += point;
    BCRYPT_KEY_HANDLE key = nullptr;
    bool ok = BCryptImportKeyPair(alg, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key,
                                  reinterpret_cast<PUCHAR>(blob.data()),
                                  static_cast<ULONG>(blob.size()), 0) == 0;
    std::string hash = digest;
    ok = ok && BCryptVerifySignature(key, nullptr, reinterpret_cast<PUCHAR>(hash.data()),
                                     static_cast<ULONG>(hash.size()),
                                     reinterpret_cast<PUCHAR>(raw.data()),
                                     static_cast<ULONG>(raw.size()), 0) == 0;
    if (key != nullptr) BCryptDestroyKey(key);
    BCryptCloseAlgorithmProvider(alg, 0);
    return ok;
}
#endif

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

std::string bio_text(BIO* b) {
    char* data = nullptr;
    long n = BIO_get_mem_data(b, &data);
    return std::string(data, static_cast<std::size_t>(n));
}
#endif

}  // namespace

bool signing_built() {
#if defined(KAVLON_TOOL_LIBCRYPTO) || defined(_WIN32)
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
#elif defined(_WIN32)
    key_file = name + ".key.pem";
    pub_file = name + ".pub.pem";
    Cng c;
    std::string blob(sizeof(BCRYPT_ECCKEY_BLOB) + 96, '\0');
    ULONG len = 0;
    if (BCryptGenerateKeyPair(c.alg, &c.key, 256, 0) != 0 || BCryptFinalizeKeyPair(c.key, 0) != 0 ||
        BCryptExportKey(c.key, nullptr, BCRYPT_ECCPRIVATE_BLOB,
                        reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()),
                        &len, 0) != 0 ||
        len != blob.size())
        throw IoError("cannot make a key: Windows' CNG refused");
    const std::string xy = blob.substr(sizeof(BCRYPT_ECCKEY_BLOB), 64),
                      d = blob.substr(sizeof(BCRYPT_ECCKEY_BLOB) + 64, 32);
    const std::string spki =
        std::string(reinterpret_cast<const char*>(kSpkiP256), sizeof kSpkiP256) + xy;
    const std::string pkcs8 =
        std::string(reinterpret_cast<const char*>(kPkcs8P256), sizeof kPkcs8P256) + d +
        std::string(reinterpret_cast<const char*>(kPkcs8Point), sizeof kPkcs8Point) + xy;
    write_new(pub_file, pem_text(spki, "PUBLIC KEY"), false);
    write_new(key_file, pem_text(pkcs8, "PRIVATE KEY"), true);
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
#elif defined(_WIN32)
    std::string der;
    for (const std::string& b : pem_blocks(read_file(key_file, "the key"), "PRIVATE KEY"))
        if (b.size() == sizeof kPkcs8P256 + 32 + sizeof kPkcs8Point + 64 &&
            std::memcmp(b.data(), kPkcs8P256, sizeof kPkcs8P256) == 0 &&
            std::memcmp(b.data() + sizeof kPkcs8P256 + 32, kPkcs8Point, sizeof kPkcs8Point) == 0)
            der = b;
    if (der.empty())
        throw InputError(clean(key_file) +
                         " holds no private key of ECDSA P-256 (kavlon keygen NAME makes one)");
    Sha256 h;
    feed(data, path, [&](const void* p, std::size_t n) {
        h.update(p, n);
        return true;
    });
    std::string digest = h.bytes();
    BCRYPT_ECCKEY_BLOB head{BCRYPT_ECDSA_PRIVATE_P256_MAGIC, 32};
    std::string blob(reinterpret_cast<const char*>(&head), sizeof head);
    blob += der.substr(sizeof kPkcs8P256 + 32 + sizeof kPkcs8Point, 64);  // X Y
    blob += der.substr(sizeof kPkcs8P256, 32);                            // d
    Cng c;
    std::string raw(64, '\0');
    ULONG len = 0;
    if (BCryptImportKeyPair(c.alg, nullptr, BCRYPT_ECCPRIVATE_BLOB, &c.key,
                            reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()),
                            0) != 0 ||
        BCryptSignHash(c.key, nullptr, reinterpret_cast<PUCHAR>(digest.data()),
                       static_cast<ULONG>(digest.size()), reinterpret_cast<PUCHAR>(raw.data()),
                       static_cast<ULONG>(raw.size()), &len, 0) != 0 ||
        len != 64)
        throw IoError("cannot sign with " + clean(key_file) + ": Windows' CNG refused");
    return der_signature(raw);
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
#elif defined(_WIN32)
    Sha256 h;
    {
        std::FILE* f = open_file(path, "rb");
        if (f == nullptr) throw IoError("cannot open " + clean(path) + ": " + std::strerror(errno));
        std::vector<char> buf(1 << 16);
        for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;)
            h.update(buf.data(), n);
        std::fclose(f);
    }
    const std::string digest = h.bytes(), raw = raw_signature(sig);
    for (const std::string& file : key_files) {
        int keys = 0;
        for (const std::string& der : pem_blocks(read_file(file, "the key"), "PUBLIC KEY")) {
            if (der.size() != sizeof kSpkiP256 + 64 ||
                std::memcmp(der.data(), kSpkiP256, sizeof kSpkiP256) != 0)
                continue;
            ++keys;
            if (!raw.empty() && cng_verify(der.substr(sizeof kSpkiP256), digest, raw)) {
                Sha256 fp;
                fp.update(der.data(), der.size());
                return Signer{file, fp.hex()};
            }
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

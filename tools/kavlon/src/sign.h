// sign.h - signatures of records: ECDSA on the curve P-256 with SHA-256
// (FIPS 186-4), made and checked by OpenSSL's libcrypto.  The keys are PEM
// files (the private key PKCS #8, the public key SubjectPublicKeyInfo); the
// signature of F.csv.meta.json is its DER form in F.csv.meta.json.sig, over
// the record's bytes as they are on the disk, so that
//   openssl dgst -sha256 -verify lab.pub.pem -signature F.csv.meta.json.sig F.csv.meta.json
// checks it too, and `openssl genpkey` makes keys the tool takes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kcli {

// This build signs and checks signatures (the Linux tool, with libcrypto).
bool signing_built();

// A new key pair: NAME.key.pem (readable by its owner only) and
// NAME.pub.pem; refuses to replace either.  Throws IoError.
void make_key_pair(const std::string& name, std::string& key_file, std::string& pub_file);

// The DER signature of data (of the file path) by the private key in
// key_file.  Throws InputError (no private key of P-256 there) and IoError.
std::string sign_data(const std::string& data, const std::string& key_file);
std::string sign_file(const std::string& path, const std::string& key_file);

// The public key in pem that signed data with sig; each key file may hold
// several public keys (a lab's list of trusted signers, PEM one after the
// other).  Throws InputError on a file that holds none.
struct Signer {
    std::string file;         // the key file it came from
    std::string fingerprint;  // SHA-256 of the key's DER form, hex
};
std::optional<Signer> check_signature(const std::string& path, const std::string& sig,
                                      const std::vector<std::string>& key_files);

}  // namespace kcli

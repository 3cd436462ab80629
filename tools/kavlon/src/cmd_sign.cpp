// cmd_sign.cpp - kavlon keygen NAME: a key pair for signing records;
// kavlon sign F.csv KEY: checks F.csv as verify does and signs its record
// (F.csv.meta.json.sig).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "journal.h"
#include "commit_files.h"
#include "errors.h"
#include "options.h"
#include "output_file.h"
#include "paths.h"
#include "sign.h"
#include "text.h"

namespace kcli {

void write_signature(const std::string& record_path, const std::string& key_file,
                     OutputPolicy policy) {
    const std::string sig = sign_file(record_path, key_file);
    OutputFile out(record_path + ".sig", policy);
    std::fwrite(sig.data(), 1, sig.size(), out.file());
    out.finish();
    commit_files({&out}, policy.command);
}

void setup_sign(CLI::App& app, Context& ctx) {
    auto name = std::make_shared<std::string>();
    CLI::App* g =
        app.add_subcommand("keygen", "make a key pair for signing records (ECDSA P-256, PEM)");
    g->add_option("NAME", *name, "writes NAME.key.pem (keep it secret) and NAME.pub.pem")
        ->required();
    g->footer(
        "NAME.key.pem is the private key (readable by its owner only): kavlon sign and\n"
        "--sign KEY sign with it. NAME.pub.pem is the public key a lab hands out:\n"
        "kavlon verify --key NAME.pub.pem checks a signature with it, and so does\n"
        "  openssl dgst -sha256 -verify NAME.pub.pem -signature F.csv.meta.json.sig "
        "F.csv.meta.json\n"
        "Keys made by `openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256`\n"
        "serve as well. An existing key file is never replaced.");
    g->callback([name, &ctx]() {
        std::string key, pub;
        make_key_pair(*name, key, pub);
        std::printf("kavlon keygen: %s (private: keep it secret) and %s (public)\n",
                    clean(key).c_str(), clean(pub).c_str());
        ctx.status = 0;
    });

    auto file = std::make_shared<std::string>();
    auto keyfile = std::make_shared<std::string>();
    CLI::App* s =
        app.add_subcommand("sign", "check a results file as verify does and sign its record");
    s->add_option("FILE", *file, "results file written with --output FILE.csv")->required();
    s->add_option("KEY", *keyfile, "the private key (kavlon keygen NAME: NAME.key.pem)")
        ->required();
    s->footer(
        "Signs FILE.meta.json into FILE.meta.json.sig (DER, ECDSA P-256 with SHA-256)\n"
        "when kavlon verify FILE finds the file as written and every row equal.\n"
        "Exit status: 0 signed, 4 not signed (verify found a difference), 1 a file\n"
        "could not be read or written, 2 bad input.");
    s->callback([file, keyfile, &ctx]() {
        if (!signing_built()) sign_data({}, *keyfile);  // says why
        {
            // A commit a stopped run left is completed first, by the user.
            const std::string real = resolve_links(*file);
            PendingCommit pending(real, clean(*file), "kavlon sign");
            if (!pending.moves().empty()) {
                std::printf(
                    "kavlon sign: %s: not signed: a run was stopped while putting its files in "
                    "place (kavlon verify --repair %s completes it)\n",
                    clean(*file).c_str(), clean(*file).c_str());
                ctx.status = 4;
                return;
            }
        }
        VerifyArgs v;
        v.file = *file;
        int status = verify_results(v);
        if (status != 0) {
            std::printf("kavlon sign: %s: not signed\n", clean(*file).c_str());
            ctx.status = 4;
            return;
        }
        const std::string record = resolve_links(*file) + ".meta.json";
        OutputPolicy policy;
        policy.command = "kavlon sign";
        write_signature(record, *keyfile, policy);
        std::printf("kavlon sign: %s.meta.json: signed (%s.meta.json.sig)\n", clean(*file).c_str(),
                    clean(*file).c_str());
        ctx.status = 0;
    });
}

}  // namespace kcli

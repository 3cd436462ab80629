// record.cpp - the record of a run (what produced a results file): the
// digest of each row written, the input line it came from, and the record
// itself, in the JSON output or in a .meta.json beside the results.
#include <cstdint>
#include <ctime>

#include "batch.h"
#include "meta.h"
#include "sign.h"

namespace kcli {

std::string now_utc() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

void Batch::digest_row(long line) {
    digests_.add(writer_->last_digest());
    if (!lines_.empty() && lines_.back().first + lines_.back().second == line)
        ++lines_.back().second;
    else
        lines_.emplace_back(line, 1);
}

// The record on one line, a member of the JSON output.
std::string Batch::record_json() {
    std::string sha = input_ ? input_->reader->sha256() : std::string();
    MetaFacts facts{job_,    given_,  input_, s_, warnings_.all(), rows_, sha, created_, {},
                    nullptr, nullptr, {},     {}};
    return meta_json(facts, -1);
}

// The record beside the results.
void Batch::write_record(Format format) {
    std::string sha = input_ ? input_->reader->sha256() : std::string();
    MetaFacts facts{job_,    given_,  input_, s_, warnings_.all(), rows_, sha, created_, {},
                    nullptr, nullptr, {},     {}};
    // The record names the results file as written: its SHA-256, the
    // digest of each row and the input line each row came from; and the
    // groups file by its SHA-256.
    facts.output_sha256 = sink_->sha256();
    if (groups_file_) {
        facts.groups_path = groups_file_->target();
        facts.groups_sha256 = groups_sha256_;
    }
    if (format == Format::Csv) {
        facts.row_digests = &digests_;
        facts.lines = &lines_;
    }
    Sink ms(meta_file_->file(), meta_file_->shown(), meta_file_->failure_note());
    write_meta(facts, ms);
    meta_file_->finish();
    if (sig_file_) {
        // --sign: the record's bytes as written, signed (sign.h).
        const std::string sig = sign_file(meta_file_->temp(), s_.sign_key);
        Sink ss(sig_file_->file(), sig_file_->shown(), sig_file_->failure_note());
        ss.put(sig);
        ss.flush();
        sig_file_->finish();
    }
}

}  // namespace kcli

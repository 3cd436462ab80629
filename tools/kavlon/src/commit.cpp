// commit.cpp - the files of a run: each opened (and refused) before the
// work, as a temporary file beside its target; at the end the results and
// their record put in place together, under the target's lock and journal
// (commit_files.h, journal.h).  The files beside the results go beside the
// file a symbolic link names.
#include "batch.h"
#include "commit_files.h"
#include "paths.h"
#include "text.h"

#include <cstdio>
#include <filesystem>

namespace kcli {

namespace {

std::string side_path(const std::string& path, const char* suffix) {
    if (suffix[0] == '.' && suffix[1] == 'g') {
        // F.csv -> F.groups.csv
        auto dot = path.rfind('.');
        auto slash = path.find_last_of("/\\");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            return path.substr(0, dot) + ".groups" + path.substr(dot);
        return path + ".groups";
    }
    return path + suffix;
}

}  // namespace

void Batch::open_outputs(Format format) {
    to_file_ = !s_.out.path.empty() && s_.out.path != "-";
    if (!s_.verify) {
        // Every file of the run is opened (and refused) before the work.
        file_ = std::make_unique<OutputFile>(s_.out.path, s_.policy);
        // A FIFO or a device gets no files beside it (no /dev/null.meta.json).
        to_file_ = to_file_ && file_->regular();
        if (to_file_ && group_col_ >= 0 && format != Format::Json)
            groups_file_ =
                std::make_unique<OutputFile>(side_path(file_->target(), ".groups"), s_.policy);
        if (to_file_ && s_.meta && format != Format::Json)
            meta_file_ = std::make_unique<OutputFile>(file_->target() + ".meta.json", s_.policy);
        if (meta_file_ && !s_.sign_key.empty())
            sig_file_ = std::make_unique<OutputFile>(file_->target() + ".meta.json.sig", s_.policy);
        sink_ = std::make_unique<Sink>(file_->file(), file_->shown(), file_->failure_note());
        digests_on_ = meta_file_ != nullptr && format == Format::Csv;
        writer_ = std::make_unique<Writer>(style_, *sink_, input_ == nullptr);
        writer_->begin(columns_);
    }
}

void Batch::commit() {
    // The results, the groups and their record are put in place together.
    commit_files({file_.get(), groups_file_.get(), meta_file_.get(), sig_file_.get()},
                 job_.command.c_str());
    if (meta_file_ && !sig_file_) {
        // The signature of the earlier record does not sign this one.
        std::error_code ec;
        const std::filesystem::path sig = native_path(meta_file_->target() + ".sig");
        if (std::filesystem::remove(sig, ec))
            std::fprintf(stderr, "%s: note: removed %s.sig, the signature of the earlier record\n",
                         job_.command.c_str(), meta_file_->shown().c_str());
    }
}

}  // namespace kcli

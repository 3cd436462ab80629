// commit_files.h - a run's finished files put in place together: under
// the target's lock, journalled, with signals held (the steps and their
// invariant: journal.h).
#pragma once

#include <vector>

#include "output_file.h"

namespace kcli {

// Puts the finished files in place (files[0] the results file, the others
// beside it; null entries are skipped), in that order, as journal.h describes.
// Standard output and a device need no commit.
void commit_files(const std::vector<OutputFile*>& files, const char* command);

}  // namespace kcli

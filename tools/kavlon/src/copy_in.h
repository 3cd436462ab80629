// copy_in.h - the in-place copy of --in-place: new content written into
// the existing file itself, through every hard link.
#pragma once

#include <string>

namespace kcli {

// The complete content of from copied into the existing file to, so that
// each of its hard links sees it: truncated to its length, synced to the
// disk, read back and compared.  Throws IoError (from is left as it is).
void copy_in(const std::string& from, const std::string& to, const std::string& shown);

}  // namespace kcli

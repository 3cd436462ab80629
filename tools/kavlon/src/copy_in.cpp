// copy_in.cpp - the in-place copy of --in-place: truncated, synced, read
// back and compared with what was to be written.
#include "copy_in.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "errors.h"
#include "paths.h"
#include "sha256.h"
#include "text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kcli {

void copy_in(const std::string& from_path, const std::string& to_path, const std::string& shown) {
    const std::string kept = " (the new content is kept in " + clean(from_path) + ")";
    std::FILE *from = open_file(from_path, "rb"), *to = open_file(to_path, "r+b");
    if (from == nullptr || to == nullptr) {
        int err = errno;
        if (from) std::fclose(from);
        if (to) std::fclose(to);
        throw IoError("cannot write " + shown + " in place: " + std::strerror(err) + kept);
    }
    Sha256 a, b;
    std::vector<char> buf(1 << 20);
    std::uintmax_t total = 0;
    bool ok = true;
    for (std::size_t n; ok && (n = std::fread(buf.data(), 1, buf.size(), from)) > 0; total += n) {
        a.update(buf.data(), n);
        ok = std::fwrite(buf.data(), 1, n, to) == n;
    }
    ok = ok && std::fflush(to) == 0;
    int err = errno;
    std::fclose(from);
#ifndef _WIN32
    if (ok)
        ok = ftruncate(fileno(to), static_cast<off_t>(total)) == 0 && fsync(fileno(to)) == 0,
        err = errno;
#else
    if (ok)
        ok =
            _chsize_s(_fileno(to), static_cast<long long>(total)) == 0 && _commit(_fileno(to)) == 0,
        err = errno;
#endif
    std::fclose(to);
    if (!ok)
        throw IoError("cannot write " + shown + " in place: " + std::strerror(err ? err : EIO) +
                      kept);
    std::FILE* back = open_file(to_path, "rb");
    for (std::size_t n; back && (n = std::fread(buf.data(), 1, buf.size(), back)) > 0;)
        b.update(buf.data(), n);
    if (back) std::fclose(back);
    if (a.hex() != b.hex())
        throw IoError("cannot write " + shown + " in place: it reads back changed" + kept);
}

}  // namespace kcli

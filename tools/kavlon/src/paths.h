// paths.h - the file system as the tool uses it: UTF-8 names on every
// platform, opening, comparing and resolving files, and making renames
// durable.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace kcli {

std::FILE* open_file(const std::string& path, const char* mode);
void set_binary(std::FILE* f);
// The two names denote the same existing file (also through links).
bool same_file(const std::string& a, const std::string& b);
// path made absolute (for the journal of a commit, read by a run that may
// start in another folder).
std::string absolute_path(const std::string& path);
// Standard input is the file path names (same device and inode, or on
// Windows the same volume and file index): "--input - < out.csv".
bool stdin_is(const std::string& path);

// The errno of a failed write of the file path: on Windows a full disk is
// told by the system error or by the volume's free space, where the C
// library's errno may say EINVAL.
int write_errno(int err, const std::string& path);

// The renames in the folder of path made durable (fsync of the folder).
void sync_folder(const std::string& path);

// A UTF-8 name as the system's path, and back (wide on Windows).
std::filesystem::path native_path(const std::string& utf8);
std::string utf8_path(const std::filesystem::path& p);
#ifdef _WIN32
// A UTF-8 text as the system's wide text (names and modes of the wide calls).
std::wstring wide(const std::string& s);
#endif

// The file path names, symbolic links followed (path itself when it is no
// link).  Throws IoError on a loop of links.
std::string resolve_links(const std::string& path);

}  // namespace kcli

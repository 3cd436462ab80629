// text.h - text helpers of the kavlon tool: echoing user text safely in
// messages, UTF-8 checks, Windows-1252 to UTF-8, and "did you mean" guesses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kcli {

// Text from a file or an argument, quoted for a message: control characters
// (CR, escape sequences, NUL) and bytes that are not UTF-8 written as \xNN,
// \r, \n, \t, and at most 40 characters shown ("'abc...' (N bytes)").
std::string echo(std::string_view s);
// The same without quotes and without cutting, for file names.
std::string clean(std::string_view s);

bool is_ascii(std::string_view s);
bool is_utf8(std::string_view s);
// Windows-1252 bytes as UTF-8, appended to out.
void cp1252_to_utf8(std::string_view s, std::string& out);

// The candidate closest to word (edit distance at most 2, or equal but for
// letter case), or empty.
std::string suggest(std::string_view word, const std::vector<std::string>& candidates);
// A word as a person types it into a shell: quoted where it holds a space
// or a character the shell reads ("Abs Pres*").
std::string shell_word(const std::string& w);

std::string_view trim(std::string_view s);

}  // namespace kcli

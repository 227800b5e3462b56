#pragma once

#include <cstddef>

// Paths quoted for a POSIX shell, so that a message naming one stays one
// line, cannot drive the terminal, and pastes back as the same name.
namespace vostrel {

// Returns how many bytes quote_path may write for a path of length bytes.
std::size_t quoted_size_bound(std::size_t length);

// Returns the length of path quoted into out (room for quoted_size_bound
// bytes) for a one-line message, as coreutils quotes names for the shell:
// 'name'; "it's" when a ' is the only special character; else a ' as '\'',
// and control characters and bytes that are not UTF-8 as $'\n' or $'\033'
// between the quoted parts ('a'$'\n''b').
std::size_t quote_path(const char *path, char *out);

} // namespace vostrel

#pragma once

#include <cstddef>

namespace vostrel {

// Returns the exit status of one run over the argument vector: 0 after the
// usage text or a completed conversion, 1 after a failure.
int run_conversion(int argc, const char *const argv[]);

// The type of run_conversion, by which the further copies' entries are declared.
using RunConversion = decltype(run_conversion);

// Writes the usage text to the console device; a missing console loses it.
void write_usage_text();

// Returns how many bytes quote_path may write for a path of length bytes.
std::size_t quoted_size_bound(std::size_t length);

// Returns the length of path quoted into out (room for quoted_size_bound
// bytes) for a one-line message, as coreutils quotes names for the shell:
// 'name'; "it's" when a ' is the only special character; else a ' as '\'',
// and control characters and bytes that are not UTF-8 as $'\n' or $'\033'
// between the quoted parts ('a'$'\n''b').
std::size_t quote_path(const char *path, char *out);

} // namespace vostrel

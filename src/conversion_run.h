#pragma once

#include <string>

namespace vostrel {

// Returns the exit status of one run over the argument vector: 0 after the
// usage text or a completed conversion, 1 after a failure.
int run_conversion(int argc, const char *const argv[]);

// Writes the usage text to the console device; a missing console loses it.
void write_usage_text();

// Returns path quoted for a one-line message as coreutils quotes names for
// the shell: 'name'; "it's" when a ' is the only special character; else a '
// as '\'', and control characters and bytes that are not UTF-8 as $'\n' or
// $'\033' between the quoted parts ('a'$'\n''b').
std::string quoted_path(const char *path);

} // namespace vostrel

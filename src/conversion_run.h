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

} // namespace vostrel

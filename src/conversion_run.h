#pragma once

namespace vostrel {

// Returns the exit status of one run over the argument vector: 0 after the
// usage text or a completed conversion, 1 after a failure.
int run_conversion(int argc, const char *const argv[]);

// Writes the usage text to the console device; a missing console loses it.
void write_usage_text();

} // namespace vostrel

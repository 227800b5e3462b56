#pragma once

#include <cstddef>
#include <cstdint>

namespace vostrel::fuzz {

// Runs bytes, as an input file, through this copy's converter at several
// read sizes (one byte at a time only for inputs of up to 300 bytes unless
// every_read_size), and repeated past two bitmap parts, and compares its
// number file with the model's; aborts with a report on the first difference.
void check_input(const std::uint8_t *data, std::size_t size, bool every_read_size);

} // namespace vostrel::fuzz

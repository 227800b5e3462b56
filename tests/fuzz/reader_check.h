#pragma once

#include <cstddef>
#include <cstdint>

namespace vostrel::fuzz {

// Runs bytes, as an input file, through the reader and the digit walk at
// several read sizes and compares the pieces and values with a plain model;
// aborts with a report on the first difference.
void check_input(const std::uint8_t *data, std::size_t size);

} // namespace vostrel::fuzz

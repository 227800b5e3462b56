#pragma once

#include <cstddef>
#include <cstdint>

namespace vostrel::fuzz {

// Runs bytes, as an input file, through this copy's converter at several
// read sizes, and repeated past two bitmap parts, and compares its number
// file with the model's; aborts with a report on the first difference.
void check_input(const std::uint8_t *data, std::size_t size);

} // namespace vostrel::fuzz

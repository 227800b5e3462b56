#pragma once

#include "number_file.h"

#include <optional>

namespace vostrel::testing {

// Returns what extract_value must return for piece, found one byte at a time
// without the step masks: the plain reference for the fast walk.
std::optional<Value> extract_value_bytewise(const PieceBuffer &piece);

} // namespace vostrel::testing

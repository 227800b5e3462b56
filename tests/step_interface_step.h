#pragma once

// A step for the check of step_interface.h: the machine-word step with the
// digit stream's primitives added, or all but compress_places where the
// check's compile defines VOSTREL_LEAVE_OUT_COMPRESS_PLACES. They only need
// to exist; nothing runs them.
#include "steps/words.h"

namespace vostrel::VOSTREL_COPY::step {

inline char *compress_digits(const char *, Bitmask, char *out) { return out; }

#if !defined(VOSTREL_LEAVE_OUT_COMPRESS_PLACES)
inline std::size_t compress_places(Bitmask, std::uint16_t, std::uint16_t *) { return 0; }
#endif

inline std::uint64_t digit_bytes_value(const char *, std::size_t) { return 0; }

} // namespace vostrel::VOSTREL_COPY::step

#pragma once

#include "core_copy.h"

// The way to a part's lines of this compile, named by the build from the
// copy's entry in cmake/copies.cmake (WAY lines: line_visit.h; WAY stream:
// digit_stream.h), whose source file alone the copy is built with. Both
// headers give the same three: PartPass and first_pass, open_line_carry,
// and convert_part.
#if !defined(VOSTREL_WAY_HEADER)
#error "No way named: the build defines VOSTREL_WAY_HEADER"
#endif
#include VOSTREL_WAY_HEADER

#pragma once

#include "core_copy.h"

// The step file of this compile, named by the build from the copy's entry
// in cmake/copies.cmake (STEP NAME: src/steps/NAME.h), so that adding a
// copy with a step of its own touches no shared file.
#if !defined(VOSTREL_STEP_HEADER)
#error "No step file named: the build defines VOSTREL_STEP_HEADER"
#endif
#include VOSTREL_STEP_HEADER

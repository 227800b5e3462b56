#pragma once

#include "sse_lanes.h"

// The SSE2 step: sixteen bytes in one register (sse_lanes.h). The build
// picks this file for the copies whose entry says STEP sse2; src/step_scan.h
// writes every scan on what it defines.
namespace vostrel::VOSTREL_COPY::step {

// Whether set bits are counted by an instruction: SSE2 comes without POPCNT.
inline constexpr bool kCountsByInstruction = false;

} // namespace vostrel::VOSTREL_COPY::step

#pragma once

// The per-byte work (the block converter, the reader's block reads and the
// record writes) is compiled once per copy, each under its own
// namespace vostrel::NAME that the build names (VOSTREL_COPY), so that no
// inline function of one copy can stand in for another's at link time.
// Everything else is built once, in namespace vostrel.
#if !defined(VOSTREL_COPY)
#error "Per-copy code compiled without VOSTREL_COPY: the build names the copy"
#endif

namespace vostrel::VOSTREL_COPY {}

// This compile's copy is found by unqualified names from namespace vostrel,
// as the tests of each copy ask for it.
namespace vostrel {
using namespace VOSTREL_COPY;
}

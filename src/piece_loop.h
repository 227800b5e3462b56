#pragma once

#include "conversion_run.h"
#include "core_copy.h"

namespace vostrel::VOSTREL_COPY {

// Returns once the records of every piece of run_reader's input have gone
// into run_writer, both open, or a read or write failed (the reader's or the
// writer's error then says so). Declared through ConvertPieces, as
// the generated core_copies.h declares it: the two cannot drift apart.
ConvertPieces convert_pieces;

} // namespace vostrel::VOSTREL_COPY

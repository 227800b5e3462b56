// Linked into every program built as part of one copy of the per-byte work
// (its unit tests, its fuzz replay, the program that runs it alone): on a
// CPU without that copy's instruction sets, the program says so and exits
// with status 77, which CTest reports as skipped, before any code built for
// them has run. The constructor's priority puts it ahead of every other
// initializer, the test registrations of the copy's own files included.
#include "core_copies.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The build names the copy's CPU question and what it is built for; the
// table of copies is not asked, which would link every copy's piece loop
// into each copy's programs.
__attribute__((constructor(101))) void skip_without_the_copys_cpu() {
  if (!vostrel::VOSTREL_TESTED_COPY_RUNS()) {
    std::printf("skipped: this CPU cannot run the %s copy (built for %s)\n", VOSTREL_TESTED_COPY,
                VOSTREL_TESTED_COPY_NEEDS);
    std::fflush(stdout);
    std::_Exit(77);
  }
}

} // namespace

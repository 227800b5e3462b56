#include "core_copies.h"

#include <gtest/gtest.h>

#include <string>

namespace vostrel {
namespace {

// The program runs the first copy in the list that this CPU can run; the
// list must end with baseline, the one copy every CPU of the target runs,
// so that a CPU with none of the further instruction sets still converts.
TEST(CoreCopies, FastestCopyIsTheFirstThisCpuRuns) {
  const CoreCopy *first = nullptr;
  for (const CoreCopy &copy : kCoreCopies) {
    if (copy.runs()) {
      first = &copy;
      break;
    }
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(fastest_copy(), first->convert_pieces) << "expected the " << first->name << " copy";
}

TEST(CoreCopies, BaselineComesLastAndRunsEverywhere) {
  const CoreCopy &last = kCoreCopies[std::size(kCoreCopies) - 1];
  EXPECT_STREQ(last.name, "baseline");
  EXPECT_TRUE(last.runs());
  EXPECT_EQ(last.convert_pieces, baseline::convert_pieces);
}

// Each copy is found by its name alone, with its own piece loop, and says
// what it needs, for the message that skips its tests on a CPU without it.
TEST(CoreCopies, NamesAreUniqueAndEachCopyIsFound) {
  for (const CoreCopy &copy : kCoreCopies) {
    EXPECT_EQ(find_copy(copy.name), &copy) << copy.name;
    EXPECT_EQ(std::string(copy.needs).empty(), copy.convert_pieces == baseline::convert_pieces)
        << copy.name;
    for (const CoreCopy &other : kCoreCopies) {
      if (&other != &copy) {
        EXPECT_NE(other.convert_pieces, copy.convert_pieces) << copy.name << ", " << other.name;
      }
    }
  }
  EXPECT_EQ(find_copy("no such copy"), nullptr);
}

} // namespace
} // namespace vostrel

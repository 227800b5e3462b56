#include "core_copies.h"

#include <gtest/gtest.h>

#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vostrel {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// Returns whether this CPU has SSE2, asked with CPUID.
bool cpu_has_sse2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) != 0;
}

// Returns whether this CPU, asked with CPUID itself rather than the
// compiler's questions that pick the copy, runs AVX2 code with BMI1, BMI2
// and POPCNT, and the system saves its registers.
bool cpu_has_avx2_copy_features() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) {
    return false;
  }
  const bool popcnt = (c & bit_POPCNT) != 0;
  const bool saves_registers = (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0;
  if (!popcnt || !saves_registers) {
    return false;
  }
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 0x6) != 0x6) { // the XMM and YMM state
    return false;
  }
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    return false;
  }
  return (b & bit_AVX2) != 0 && (b & bit_BMI) != 0 && (b & bit_BMI2) != 0;
}
#endif

// The program runs the avx2 copy exactly where the CPU has what it needs
// (no_avx2.CoreCopies runs this on an emulated CPU without AVX2), and the
// baseline copy wherever no further copy is built.
TEST(CoreCopies, ProgramRunsTheCopyThisCpuHas) {
  ConvertPieces *const picked = fastest_copy();
  const CoreCopy *copy = nullptr;
  for (const CoreCopy &candidate : kCoreCopies) {
    if (candidate.convert_pieces == picked) {
      copy = &candidate;
    }
  }
  ASSERT_NE(copy, nullptr) << "the program runs no listed copy";
  // The fastest copy built that the CPU has, by this test's own reading.
  std::string expected = "baseline";
#if defined(__x86_64__) || defined(__i386__)
  const auto built = [](const char *name) {
    for (const CoreCopy &candidate : kCoreCopies) {
      if (std::string(candidate.name) == name) {
        return true;
      }
    }
    return false;
  };
  if (built("avx2") && cpu_has_avx2_copy_features()) {
    expected = "avx2";
  } else if (built("sse2") && cpu_has_sse2()) {
    expected = "sse2";
  }
#endif
  EXPECT_EQ(copy->name, expected);
}

// Each copy names what it needs, for the message that skips its tests on
// a CPU without it; baseline needs nothing, runs everywhere and comes
// last, so that a CPU with none of the further instruction sets still
// converts.
TEST(CoreCopies, BaselineComesLastAndRunsEverywhere) {
  const CoreCopy &last = kCoreCopies[std::size(kCoreCopies) - 1];
  EXPECT_STREQ(last.name, "baseline");
  EXPECT_TRUE(last.runs());
  EXPECT_EQ(last.convert_pieces, baseline::convert_pieces);
  for (const CoreCopy &copy : kCoreCopies) {
    EXPECT_EQ(std::string(copy.needs).empty(), &copy == &last) << copy.name;
  }
}

} // namespace
} // namespace vostrel

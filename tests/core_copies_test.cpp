#include "core_copies.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <sstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vostrel {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// One CPU feature as CPUID shows it: the leaf and register of its bit, and
// the register state (XCR0) the system must save for it.
struct CpuFeature {
  const char *name; // as a copy's entry names it
  unsigned leaf;
  int reg; // 1 ebx, 2 ecx, 3 edx
  unsigned bit;
  unsigned saved_state;
};

constexpr unsigned kYmm = 0x6;  // XMM and YMM
constexpr unsigned kZmm = 0xE6; // and the opmask and ZMM registers
const CpuFeature kFeatures[] = {
    {"sse2", 1, 3, 26, 0},
    {"ssse3", 1, 2, 9, 0},
    {"sse4.1", 1, 2, 19, 0},
    {"sse4.2", 1, 2, 20, 0},
    {"popcnt", 1, 2, 23, 0},
    {"avx", 1, 2, 28, kYmm},
    {"fma", 1, 2, 12, kYmm},
    {"avx2", 7, 1, 5, kYmm},
    {"bmi", 7, 1, 3, 0},
    {"bmi2", 7, 1, 8, 0},
    {"avx512f", 7, 1, 16, kZmm},
    {"avx512dq", 7, 1, 17, kZmm},
    {"avx512cd", 7, 1, 28, kZmm},
    {"avx512bw", 7, 1, 30, kZmm},
    {"avx512vl", 7, 1, 31, kZmm},
    {"avx512vbmi", 7, 2, 1, kZmm},
    {"avx512vbmi2", 7, 2, 6, kZmm},
    {"avx512bitalg", 7, 2, 12, kZmm},
    {"avx512vpopcntdq", 7, 2, 14, kZmm},
};

// Returns whether this CPU has feature, asked with CPUID and XGETBV
// themselves, not the compiler's questions that pick the copy; fails the
// test for a feature this table does not know yet.
bool cpu_has(const std::string &name) {
  for (const CpuFeature &feature : kFeatures) {
    if (name != feature.name) {
      continue;
    }
    unsigned regs[4] = {};
    if (!__get_cpuid_count(feature.leaf, 0, &regs[0], &regs[1], &regs[2], &regs[3]) ||
        (regs[feature.reg] >> feature.bit & 1) == 0) {
      return false;
    }
    if (feature.saved_state == 0) {
      return true;
    }
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0) {
      return false;
    }
    unsigned low = 0, high = 0;
    // volatile: the instruction faults on a CPU without XSAVE, so it must not
    // move ahead of the test of OSXSAVE, as GCC 14 moved it.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & feature.saved_state) == feature.saved_state;
  }
  ADD_FAILURE() << "no CPUID bit known for " << name << ": add it to kFeatures";
  return false;
}
#else
bool cpu_has(const std::string &) { return false; }
#endif

// Returns whether this CPU has every feature of needs ("avx2, bmi, ...").
bool cpu_has_all(const char *needs) {
  std::istringstream names(needs);
  std::string name;
  while (std::getline(names >> std::ws, name, ',')) {
    if (!cpu_has(name)) {
      return false;
    }
  }
  return true;
}

// The program runs the first copy in the list whose instruction sets this
// CPU has, by the test's own reading of the CPU; no_avx2.CoreCopies runs
// this on an emulated CPU without AVX2.
TEST(CoreCopies, ProgramRunsTheCopyThisCpuHas) {
  const CoreCopy *expected = nullptr;
  for (const CoreCopy &copy : kCoreCopies) {
    if (cpu_has_all(copy.needs)) {
      expected = &copy;
      break;
    }
  }
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(fastest_copy(), expected->convert_pieces)
      << "expected the " << expected->name << " copy";
  // On an emulated CPU the build also names the copy it must get, so that
  // a reading of the CPU that is wrong the same way as the program's is
  // caught too.
  if (const char *named = std::getenv("VOSTREL_EXPECTED_COPY")) {
    EXPECT_STREQ(expected->name, named);
  }
  std::printf("this CPU gets the %s copy\n", expected->name);
}

} // namespace
} // namespace vostrel

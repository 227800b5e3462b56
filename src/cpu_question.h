#pragma once

// VOSTREL_CPU_RUNS("feature", ...) is a further copy's CPU question:
// whether this CPU, and the system for its registers, supports every
// instruction set named, as __builtin_cpu_supports names them (up to
// twelve). A macro, as __builtin_cpu_supports takes only a string literal.
// The build asks it of the compiler for each copy, with the copy's flags,
// and core_copies.h asks it of the CPU at start.
#define VOSTREL_CPU_RUNS(...) (__builtin_cpu_init(), VOSTREL_ASK_ALL(__VA_ARGS__))

#define VOSTREL_ASK_1(a) (__builtin_cpu_supports(a) != 0)
#define VOSTREL_ASK_2(a, ...) VOSTREL_ASK_1(a) && VOSTREL_ASK_1(__VA_ARGS__)
#define VOSTREL_ASK_3(a, ...) VOSTREL_ASK_1(a) && VOSTREL_ASK_2(__VA_ARGS__)
#define VOSTREL_ASK_4(a, ...) VOSTREL_ASK_1(a) && VOSTREL_ASK_3(__VA_ARGS__)
#define VOSTREL_ASK_5(a, ...) VOSTREL_ASK_1(a) && VOSTREL_ASK_4(__VA_ARGS__)
#define VOSTREL_ASK_6(a, ...) VOSTREL_ASK_1(a) && VOSTREL_ASK_5(__VA_ARGS__)
#define VOSTREL_ASK_7(a, ...) VOSTREL_ASK_1(a) && VOSTREL_ASK_6(__VA_ARGS__)
#define VOSTREL_ASK_8(a, ...) VOSTREL_ASK_1(a) && VOSTREL_ASK_7(__VA_ARGS__)
#define VOSTREL_ASK_9(a, ...) VOSTREL_ASK_1(a) && VOSTREL_ASK_8(__VA_ARGS__)
#define VOSTREL_ASK_10(a, ...) VOSTREL_ASK_1(a) && VOSTREL_ASK_9(__VA_ARGS__)
#define VOSTREL_ASK_11(a, ...) VOSTREL_ASK_1(a) && VOSTREL_ASK_10(__VA_ARGS__)
#define VOSTREL_ASK_12(a, ...) VOSTREL_ASK_1(a) && VOSTREL_ASK_11(__VA_ARGS__)
// The last argument is never a feature, so that the ... always takes one.
#define VOSTREL_ASK_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, name, ...) name
#define VOSTREL_ASK_ALL(...)                                                                       \
  VOSTREL_ASK_PICK(__VA_ARGS__, VOSTREL_ASK_12, VOSTREL_ASK_11, VOSTREL_ASK_10, VOSTREL_ASK_9,     \
                   VOSTREL_ASK_8, VOSTREL_ASK_7, VOSTREL_ASK_6, VOSTREL_ASK_5, VOSTREL_ASK_4,      \
                   VOSTREL_ASK_3, VOSTREL_ASK_2, VOSTREL_ASK_1, unused)                            \
  (__VA_ARGS__)

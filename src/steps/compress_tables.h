#pragma once

#include <cstdint>

// The tables of the steps that compress the digit stream by a byte
// shuffle: x86's pshufb (x86_compress.h) and NEON's TBL (neon.h). Both give
// a zero byte for an index with its top bit set, so one table serves both.
namespace vostrel::VOSTREL_COPY::compress_tables {

// For each eight bits, the shuffle that moves the bytes they mark to the
// front, in order; the bytes after them are cleared (0x80).
struct CompressTable {
  std::uint64_t shuffles[256];
  std::uint64_t high_shuffles[256]; // the same, for bytes 8 to 15
};
inline constexpr CompressTable kCompress = [] {
  CompressTable table{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    std::uint64_t shuffle = 0;
    unsigned kept = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (bits >> i & 1) {
        shuffle |= std::uint64_t{i} << (8 * kept++);
      }
    }
    for (; kept < 8; ++kept) {
      shuffle |= std::uint64_t{0x80} << (8 * kept);
    }
    table.shuffles[bits] = shuffle;
    table.high_shuffles[bits] = shuffle + 0x0808080808080808u;
  }
  return table;
}();

// How many bits each eight bits hold: the bytes their shuffle keeps, for
// a step with no instruction that counts them in a general register.
inline constexpr auto kKeptCounts = [] {
  struct Counts {
    std::uint8_t of[256];
  } counts{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    counts.of[bits] = static_cast<std::uint8_t>(__builtin_popcount(bits));
  }
  return counts;
}();

// The mask that keeps the last count bytes of sixteen: loaded from count on.
inline constexpr unsigned char kLastBytes[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

} // namespace vostrel::VOSTREL_COPY::compress_tables

#include "piece_loop.h"

#include "general_path.h"
#include "number_file.h"
#include "part_bits.h"
#include "step_scan.h"
#include "text_piece_reader.h"
#include "way.h"

#include <cstdint>

// The block converter. The pieces of a block of characters are found from
// bitmaps, one bit per character, made a window of kBits at a time: line feeds,
// digits and zero bytes. Carriage returns need no look: the only one the
// CR LF rule folds is right before its line feed, which ends the piece
// anyway, and a CR is no digit; so pieces are cut on the characters as
// read, after each line feed and after 511 characters without one, and give
// the records that the folded text's pieces give. A cut that falls between
// such a CR and its LF leaves a piece of one LF, which writes nothing.
//
// The block and part driver: blocks are read, cut into parts, and each
// part's lines go to the copy's way (way.h): the line visit, or the digit
// stream. The part's bitmaps (part_bits.h) are made a part of the block at
// a time; the pieces of a line longer than a part go out here by the
// general path (general_path.h). The line not yet ended at a block's end
// moves in front of the next block (reader.room holds it).
namespace vostrel::VOSTREL_COPY {

PartBits part_bits;

void convert_pieces() {
  TextPieceReader &reader = run_reader;
  NumberFileWriter &writer = run_writer;
  std::size_t carried = 0;
  for (;;) {
    const bool read = read_block(reader);
    if (reader.error != 0) {
      return; // a failed read drops the piece it interrupted
    }
    std::size_t size = carried + (read ? reader.length : 0);
    char *const text = block_of(reader) - carried;
    bool last = !read || reader.at_end;

    // The bitmaps' first bit is text[base]; line_start counts from there.
    std::size_t base = 0;
    std::size_t line_start = 0;
    BitWord carry = 0;
    bool kept_zeros = false;
    for (std::size_t part = 0; part < size; part += kPartBytes) {
      if (part != 0) {
        // The open line's whole pieces go out, as they would at the block's
        // end, and what is left of it keeps its bits, whole words of them.
        const std::size_t part_at = part - base;
        if (part_at - line_start >= kMaxPieceLength) {
          for (; part_at - line_start >= kMaxPieceLength; line_start += kMaxPieceLength) {
            if (!write_piece(text + base, line_start, line_start + kMaxPieceLength, writer)) {
              return;
            }
          }
          // The carry said whether the line held a digit; now, what is left.
          carry = open_line_carry(line_start, part_at);
        }
        const std::size_t kept = line_start / kBits;
        kept_zeros = keep_bits(kept, part_at / kBits);
        base += kept * kBits;
        line_start -= kept * kBits;
      }
      std::size_t part_end = size - part < kPartBytes ? size : part + kPartBytes;
      // The part's bitmaps, and with them the digit stream where the copy
      // makes one.
      PartPass pass = first_pass(text + base, (part - base) / kBits, part_end - base);
      // A 0x1A cuts the block and ends the input at the part's first one;
      // the part's first pass is made again up to it. What was carried
      // holds none.
      if (pass.end_marks && cut_at_end_mark(reader, part > carried ? part - carried : 0)) {
        size = carried + reader.length;
        last = true;
        part_end = size < part_end ? size : part_end;
        pass = first_pass(text + base, (part - base) / kBits, part_end - base);
      }
      if (!convert_part(text + base, (part - base) / kBits, part_end - base, pass, kept_zeros,
                        line_start, carry, writer)) {
        return;
      }
    }

    const char *const rest = text + base;
    const std::size_t rest_size = size - base;
    if (last) {
      write_pieces(rest, line_start, rest_size, writer);
      return;
    }
    // The open line's whole pieces go out now, as the piece reader gives
    // them before it reads on; but a piece whose last character is a CR
    // waits, as the piece reader must read on to see whether a LF makes
    // the pair. Either way its digits are the same; what waits is which
    // records a failed read leaves written.
    std::size_t begin = line_start;
    while (rest_size - begin > kMaxPieceLength ||
           (rest_size - begin == kMaxPieceLength && rest[rest_size - 1] != '\r')) {
      if (!write_piece(rest, begin, begin + kMaxPieceLength, writer)) {
        return;
      }
      begin += kMaxPieceLength;
    }
    carried = rest_size - begin;
    // A step at a time, forwards: the line moves down (by the block's
    // length, maybe less than a step), so each step is loaded before any
    // store reaches it. The last step may run into the block, which the
    // next read fills.
    char *const moved = block_of(reader) - carried;
    for (std::size_t i = 0; i < carried; i += kStep) {
      copy_step(moved + i, rest + begin + i);
    }
  }
}

} // namespace vostrel::VOSTREL_COPY

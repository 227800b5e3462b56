#include "quoting.h"

#include <cstring>

namespace vostrel {

namespace {

// Returns whether a terminal or viewer may show code as a character of its
// own: not a line or paragraph separator, which break the line; not a
// bidirectional control, which reorders what is shown so that one name can
// look like another; not a noncharacter, which has no shape at all.
bool shows_as_itself(unsigned code) {
  const bool separator = code == 0x2028 || code == 0x2029;
  const bool bidirectional =
      (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
  const bool noncharacter = (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
  return !separator && !bidirectional && !noncharacter;
}

// Returns the length of the UTF-8 sequence at text that encodes a printable
// character, or 0 for a control character (C0, DEL, C1), a character that
// does not show as itself, or a byte that does not begin a well-formed
// sequence.
std::size_t printable_length(const unsigned char *text) {
  const unsigned lead = text[0];
  if (lead < 0x80) {
    return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  }
  std::size_t length = 0;
  unsigned code = 0;
  unsigned least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) {
      return 0;
    }
    code = code << 6 | (text[i] & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool c1_control = code >= 0x80 && code <= 0x9F;
  const bool well_formed = code >= least && code <= 0x10FFFF && !surrogate;
  return well_formed && !c1_control && shows_as_itself(code) ? length : 0;
}

// Returns whether byte, at offset in a name with a quote, still lets the
// name stand in double quotes: as coreutils decides, only letters, digits,
// the few signs that mean nothing to a shell anywhere, blanks, and a leading
// # or ~ (which mean something only at the start, and not inside quotes).
bool fits_double_quotes(unsigned char byte, std::size_t offset) {
  const bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
  const bool digit = byte >= '0' && byte <= '9';
  if (byte >= 0x80 || letter || digit || (byte != 0 && std::strchr(" %+,-./:@]_", byte))) {
    return true;
  }
  return offset == 0 && (byte == '#' || byte == '~');
}

// Appends byte to out as a C escape: \n and its kin by name, any other as
// octal; returns the new end.
char *append_escape(char *out, unsigned char byte) {
  *out++ = '\\';
  if (byte >= '\a' && byte <= '\r') {
    *out++ = "abtnvfr"[byte - '\a'];
    return out;
  }
  *out++ = static_cast<char>('0' + (byte >> 6));
  *out++ = static_cast<char>('0' + (byte >> 3 & 7));
  *out++ = static_cast<char>('0' + (byte & 7));
  return out;
}

char *append(char *out, const char *text) {
  const std::size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

} // namespace

std::size_t quoted_size_bound(std::size_t length) {
  // At worst a byte is '\'' (4) or an escape \ooo (4) with a change of part
  // beside it ('$' or '', 3), and the quotes at either end.
  return 8 * length + 3;
}

std::size_t quote_path(const char *path, char *out) {
  const auto *text = reinterpret_cast<const unsigned char *>(path);
  bool needs_escapes = false;
  bool has_quote = false;
  bool fits_double = true;
  for (std::size_t i = 0; text[i] != 0;) {
    const std::size_t length = printable_length(text + i);
    needs_escapes |= length == 0;
    has_quote |= text[i] == '\'';
    fits_double &= text[i] == '\'' || fits_double_quotes(text[i], i);
    i += length == 0 ? 1 : length;
  }
  char *end = out;
  if (!needs_escapes && has_quote && fits_double) {
    end = append(append(append(end, "\""), path), "\"");
    return static_cast<std::size_t>(end - out);
  }
  // Inside 'quotes', inside $'escapes', or between the two.
  enum class Part { quoted, escapes, between } part = Part::quoted;
  *end++ = '\'';
  for (std::size_t i = 0; text[i] != 0;) {
    const std::size_t length = printable_length(text + i);
    if (length == 0) {
      if (part == Part::quoted) {
        *end++ = '\'';
      }
      if (part != Part::escapes) {
        end = append(end, "$'");
        part = Part::escapes;
      }
      end = append_escape(end, text[i++]);
      continue;
    }
    if (part == Part::escapes) {
      *end++ = '\'';
      part = Part::between;
    }
    if (text[i] == '\'') {
      end = append(end, part == Part::quoted ? "'\\''" : "\\''");
    } else {
      if (part == Part::between) {
        *end++ = '\'';
      }
      std::memcpy(end, path + i, length);
      end += length;
    }
    part = Part::quoted;
    i += length;
  }
  *end++ = '\'';
  return static_cast<std::size_t>(end - out);
}

} // namespace vostrel

"""The plain model of what the program does: the characters of a file, the
values its pieces spell, and the records those become. It is written the
obvious way, with none of the program's shortcuts."""

import struct

MAX_VALUE = 0xFFFFFFFF

# A piece is at most this many characters of one line.
PIECE = 511


def characters(data):
    """A file's characters, one byte each: its bytes, or after a UTF-16 mark
    its code units, ASCII ones as themselves and any other as 0x80 (which is
    no digit, LF, CR, zero or end mark); a last odd byte is none."""
    order = byte_order(data)
    if order is None:
        return data
    units = (int.from_bytes(data[i:i + 2], order)
             for i in range(2, len(data) - 1, 2))
    return bytes(u if u < 0x80 else 0x80 for u in units)


def byte_order(data):
    """'little' or 'big' for a file that starts with a UTF-16 mark, or None."""
    return {b"\xff\xfe": "little", b"\xfe\xff": "big"}.get(data[:2])


def utf16(text, order):
    """text (str) as a UTF-16 file with its mark; lone surrogates pass."""
    mark = b"\xff\xfe" if order == "little" else b"\xfe\xff"
    return mark + text.encode(f"utf-16-{order[0]}e", "surrogatepass")


def character_bytes(data, index):
    """The span of data's bytes that makes its character number index."""
    if byte_order(data) is None:
        return index, index + 1
    return 2 + 2 * index, 4 + 2 * index


def first_block_characters(data, block_size):
    """How many characters the program's first read of data gives: a whole
    block of bytes, less the UTF-16 mark, in whole code units."""
    if byte_order(data) is None:
        return min(block_size, len(data))
    return min((block_size - 2) // 2, len(characters(data)))


def padding(count):
    """count characters of short lines with no digit in them, the last one
    ended, to bring what follows to a chosen place in the file."""
    line = b"." * 63 + b"\n"
    whole, rest = divmod(count, len(line))
    return line * whole + (b"." * (rest - 1) + b"\n" if rest else b"")


def model_values(data):
    """The values the number file must hold, worked out the plain way."""
    text = characters(data).split(b"\x1a", 1)[0].replace(b"\r\n", b"\n")
    values = []
    for line in lines(text):
        for start in range(0, len(line), PIECE):
            piece = line[start:start + PIECE]
            walked = piece.split(b"\0", 1)[0].split(b"\n", 1)[0]
            digits = bytes(c for c in walked if 0x30 <= c <= 0x39)
            if digits:
                values.append(min(int(digits), MAX_VALUE))
    return values


def lines(text):
    """Lines with their line feeds; the last one may have none."""
    start = 0
    while start < len(text):
        end = text.find(b"\n", start)
        end = len(text) if end < 0 else end + 1
        yield text[start:end]
        start = end


def records(values):
    return b"".join(struct.pack("<I", v) for v in values)

"""Utf16: files that start with a UTF-16 mark."""

import os
import threading
import time

from .harness import Folder
from .model import MAX_VALUE, padding, records, utf16


class Utf16(Folder):
    """Files that start with a UTF-16 mark: one 16-bit code unit is one
    character, and only ASCII units can be digits, LF, CR, zero or 0x1A."""

    LABELS = ("scan",)

    def test_utf16_forms_give_the_utf8_number_file(self):
        # No line of the scripts passes 511 characters, so every piece is
        # the same line in each form.
        for name in ("menus.rc", "dialogs.rc", "version.rc", "strings-utf8.rc"):
            text = self.fixture(name).decode("utf-8-sig")
            expected = self.convert(self.fixture(name))
            self.assertGreater(len(expected), 0)
            for order in ("little", "big"):
                for ends in ("\n", "\r\n"):
                    with self.subTest(name=name, order=order, ends=repr(ends)):
                        lines = text.replace("\r\n", "\n").replace("\n", ends)
                        self.assertEqual(self.convert(utf16(lines, order)), expected)

    def test_saved_utf16_scripts(self):
        self.assertEqual(self.convert(self.fixture("dialogs-utf16be.rc")),
                         self.convert(self.fixture("dialogs.rc")))
        english = [1000, 1001, 10020, MAX_VALUE]
        self.assertEqual(self.convert(self.fixture("strings-utf16le.rc")), records(
            [16] + english + english + [1000, 1001, 1000, 1001, 10020, 1003]))

    def test_units_that_hold_the_bytes_of_control_characters(self):
        # U+0A30 is the bytes 30 0A, U+3031 31 30, U+1A00 00 1A, U+0D0A
        # 0A 0D; the emoji's surrogates hold a zero byte. None of them is a
        # digit, line end, zero or end mark; U+0000 and U+001A are.
        data = self.fixture("hostile-utf16le.rc")
        big = b"\xfe\xff" + bytes(b for i in range(2, len(data), 2)
                                  for b in (data[i + 1], data[i]))
        for form in (data, big):
            self.assertEqual(self.convert(form),
                             records([5, 6, 7, 8, 9, 10, 12, 42]))

    def test_crlf_across_the_block_edge(self):
        # The CR is the last code unit of the first block read, the LF the
        # first of the next. Short lines lead up to them: in one long line a
        # piece could end between the 4 and the 2 at some block sizes.
        block = self.program.block_size
        before = (block - 2) // 2 - 1
        for order in ("little", "big"):
            with self.subTest(order=order):
                text = padding(before - 2).decode() + "42\r\n7\r\n"
                data = utf16(text, order)
                self.assertEqual(data[block - 2:block],
                                 b"\r\0" if order == "little" else b"\0\r")
                self.assertCrLfAcrossTheFirstReadEdge(data)
                self.assertEqual(self.convert(data), records([42, 7]))

    def test_lines_past_511_code_units(self):
        for order in ("little", "big"):
            with self.subTest(order=order):
                # Non-ASCII units count as characters of the piece too.
                data = utf16("1" + "\u00e9" * 509 + "2" + "3\n" + "x" * 600 + "4\n", order)
                self.assertEqual(self.convert(data), records([12, 3, 4]))

    def test_a_last_odd_byte_is_no_character(self):
        self.assertEqual(self.convert(utf16("5\n6", "little") + b"7"),
                         records([5, 6]))
        self.assertEqual(self.convert(b"\xfe\xff" + b"8"), b"")

    def test_only_a_leading_mark_counts(self):
        # A mark later in the file is two bytes 0x80 to 0xFF; a UTF-8 mark
        # is three.
        self.assertEqual(self.convert(b"1\xff\xfe" + b"2\n"), records([12]))
        self.assertEqual(self.convert(b"\xef\xbb\xbf" + b"3\n"), records([3]))
        self.assertEqual(self.convert(b"\xff"), b"")

    def test_from_a_named_pipe_one_byte_at_a_time(self):
        data = utf16("1 MENU\r\n\u010ce\u0161tina 40001\r\n", "little") + b"9"
        fifo = self.path("pipe")
        os.mkfifo(fifo)

        def feed():
            with open(fifo, "wb", buffering=0) as pipe:
                for i in range(len(data)):
                    pipe.write(data[i:i + 1])
                    time.sleep(0.002)

        writer = threading.Thread(target=feed)
        writer.start()
        result = self.program.run([fifo, self.path("out.bin")])
        writer.join()
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.read("out.bin"), records([1, 40001]))

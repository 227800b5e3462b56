"""Conversion: the digits of each piece become one record."""

import os

from .harness import Folder
from .model import MAX_VALUE, model_values, padding, records


class Conversion(Folder):

    LABELS = ("scan",)

    def test_typical_run(self):
        self.assertEqual(self.convert(b"12, 7\nabc\n0"),
                         bytes.fromhex("7F000000 00000000"))

    def test_table(self):
        cases = [
            (b"", []),
            (b"BEGIN\nEND\n", []),
            (b"0\n", [0]),
            (b"-5\n0x1F\n2.5\n0042\n", [5, 1, 25, 42]),
            (b"4294967295\n4294967296\n99999999999\n", [MAX_VALUE] * 3),
            (b"0" * 20 + b"42\n", [42]),
            (b"1\r\n2\r\n3", [1, 2, 3]),
            (b"1\r2\n", [12]),
            (b"1\n2\x1a3\n4\n", [1, 2]),
            (b"\x1a7\n", []),
            (b"1\x002\n\x009\n", [1]),
            (b"\xb2\xb3\xe4\xb8\xad 8\n", [8]),
            (b"1" + b"a" * 509 + b"2" + b"3\n", [12, 3]),
            (b"a" * 511 + b"\n", []),
            (b"7" * 5 + b"a" * 595 + b"\n", [77777]),
            # Lines around 128 characters, where the converter's fast path
            # ends, past bytes no earlier line wrote: clean under valgrind.
            (b"a" * 128 + b"\n", []),
            (b"a" * 127 + b"9\n" + b"b" * 190 + b"\n", [9]),
            (b"8" * 129 + b"\n", [MAX_VALUE]),
        ]
        for data, values in cases:
            with self.subTest(data=data[:40]):
                self.assertEqual(self.convert(data), records(values))
                self.assertEqual(model_values(data), values)

    def test_arguments_after_the_second_are_ignored(self):
        source = self.write("in.rc", b"300\n")
        result = self.program.run([source, self.path("out.bin"), self.path("third"), "x"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.read("out.bin"), records([300]))
        self.assertFalse(os.path.exists(self.path("third")))

    def test_paths_with_blanks_and_quotes_arrive_whole(self):
        # On Windows the C runtime splits one command line back into words.
        os.mkdir(self.path("my menus"))
        source = self.write("my menus/a b.rc", b"12\n")
        output = self.path("my menus/o 'x'.bin")
        result = self.program.run([source, output])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.read("my menus/o 'x'.bin"), records([12]))

    def test_a_dash_is_a_file_name(self):
        self.write("-", b"5\n")
        result = self.program.run(["-", "out.bin"], cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        self.assertEqual(self.read("out.bin"), records([5]))

    def test_existing_output_is_emptied_even_without_records(self):
        self.write("out.bin", b"old records here")
        self.assertEqual(self.convert(b"no digits\n"), b"")

    def test_crlf_across_the_block_edge(self):
        # The CR is the last byte of the first block read, the LF the first
        # of the next: the pair is still one line end.
        data = padding(self.program.block_size - 3) + b"42\r\n7\r\n"
        self.assertCrLfAcrossTheFirstReadEdge(data)
        self.assertEqual(self.convert(data), records([42, 7]))

    def test_many_records_span_several_blocks(self):
        data = b"".join(b"ID %d\r\n" % i for i in range(100000))
        self.assertEqual(self.convert(data), records(range(100000)))

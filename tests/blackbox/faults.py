"""Faults: reads and writes made to go wrong by a preloaded library."""

import errno

from .harness import Folder
from .model import model_values, records


class Faults(Folder):
    """Reads and writes made to go wrong by a preloaded library."""

    LABELS = ("scan",)

    def setUp(self):
        super().setUp()
        if not self.program.fault_library:
            self.skipTest("no fault library: it preloads into Linux programs "
                          "only")

    def lines(self, count):
        return b"".join(b"ID %d\r\n" % i for i in range(count))

    def line_count(self, least, enough):
        """least, or as many more as the build's block size asks for:
        enough(count) says when there are."""
        count = least
        while not enough(count):
            count *= 2
        return count

    def test_read_failure_keeps_the_records_before_it(self):
        block = self.program.block_size
        data = self.lines(self.line_count(
            60000, lambda count: len(self.lines(count)) > 5 * block))
        source = self.write("in.rc", data)
        output = self.path("out.bin")
        result = self.run_with_fault([source, output], source, "read",
                                     nth=3, errno="EIO")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, b"", self.program.failure("cannot read", source, errno.EIO, 0)))
        # Two blocks arrived: every line that ended in them gave its record,
        # and the line cut by the failed read gave none.
        whole = data[:2 * self.program.block_size]
        expected = model_values(whole[:whole.rindex(b"\n") + 1])
        self.assertGreater(len(expected), 0)
        self.assertEqual(self.read("out.bin"), records(expected))

    def test_write_failure_keeps_the_blocks_before_it(self):
        # More than two blocks of records.
        count = self.line_count(
            60000, lambda count: 4 * count > 2 * self.program.block_size)
        source = self.write("in.rc", self.lines(count))
        output = self.path("out.bin")
        for error, code in (("ENOSPC", errno.ENOSPC), ("EIO", errno.EIO)):
            with self.subTest(error=error):
                result = self.run_with_fault([source, output], output,
                                             "write", nth=2, errno=error)
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr),
                    (1, b"", self.program.failure("cannot write", output, code, 0)))
                # The first block went out whole; the failed one and all
                # after it did not.
                self.assertEqual(self.read("out.bin"),
                                 records(range(count))[:self.program.block_size])

    def test_failure_of_the_last_write_at_close(self):
        source = self.write("in.rc", self.lines(100))
        output = self.path("out.bin")
        result = self.run_with_fault([source, output], output, "write",
                                     nth=1, errno="ENOSPC")
        self.assertEqual((result.returncode, result.stderr),
                         (1, self.program.failure("cannot write", output, errno.ENOSPC, 0)))
        self.assertEqual(self.read("out.bin"), b"")

    def test_short_and_interrupted_calls_change_nothing(self):
        # Over two blocks, so that the second read is one inside the file.
        count = self.line_count(
            30000, lambda count: len(self.lines(count)) > 2 * self.program.block_size)
        data = self.lines(count) + b"x" * 700 + b"7\r" + b"\r\n" * 3 + b"1\x1a2"
        source = self.write("in.rc", data)
        output = self.path("out.bin")
        expected = records(model_values(data))
        for call, plan in (("read", {"short": 7}), ("read", {"short": 700}),
                           ("write", {"short": 5}),
                           ("read", {"nth": 2, "errno": "EINTR"}),
                           ("write", {"nth": 1, "errno": "EINTR"})):
            with self.subTest(call=call, plan=plan):
                path = source if call == "read" else output
                result = self.run_with_fault([source, output], path, call,
                                             **plan)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(self.read("out.bin"), expected)

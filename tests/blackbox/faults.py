"""Faults: reads and writes made to go wrong by a preloaded library."""

import errno
import os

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

    def test_read_failure_removes_the_number_file(self):
        block = self.program.block_size
        data = self.lines(self.line_count(
            60000, lambda count: len(self.lines(count)) > 5 * block))
        source = self.write("in.rc", data)
        # A new output and one that was there before, emptied by the run.
        for existed in (False, True):
            with self.subTest(existed=existed):
                output = self.write("out.bin", b"old") if existed else self.path("out.bin")
                result = self.run_with_fault([source, output], source, "read",
                                             nth=3, errno="EIO")
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, b"", self.program.failure("cannot read", source,
                                                               errno.EIO, 0)))
                self.assertFalse(os.path.exists(output))

    def test_read_failure_leaves_a_pipe_what_was_written(self):
        block = self.program.block_size
        data = self.lines(self.line_count(
            60000, lambda count: len(self.lines(count)) > 5 * block))
        source = self.write("in.rc", data)
        result = self.run_with_fault([source, "/dev/stdout"], source, "read",
                                     nth=3, errno="EIO")
        self.assertEqual((result.returncode, result.stderr),
                         (1, self.program.failure("cannot read", source, errno.EIO, 0)))
        # Two blocks arrived: every line that ended in them gave its record,
        # and the line cut by the failed read gave none.
        whole = data[:2 * block]
        expected = model_values(whole[:whole.rindex(b"\n") + 1])
        self.assertGreater(len(expected), 0)
        self.assertEqual(result.stdout, records(expected))

    def test_write_failure_removes_the_number_file(self):
        # More than two blocks of records: the first goes out whole, the
        # second fails; and a failure of the last write, at the close.
        count = self.line_count(
            60000, lambda count: 4 * count > 2 * self.program.block_size)
        cases = (("ENOSPC", errno.ENOSPC, count, 2), ("EIO", errno.EIO, count, 2),
                 ("ENOSPC", errno.ENOSPC, 100, 1))
        for error, code, lines, nth in cases:
            with self.subTest(error=error, lines=lines):
                source = self.write("in.rc", self.lines(lines))
                output = self.path("out.bin")
                result = self.run_with_fault([source, output], output,
                                             "write", nth=nth, errno=error)
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr),
                    (1, b"", self.program.failure("cannot write", output, code, 0)))
                self.assertFalse(os.path.exists(output))

    def test_a_link_to_the_output_is_not_removed(self):
        # Removing a symbolic link would leave the file it leads to; the
        # run leaves both as they are.
        source = self.write("in.rc", self.lines(100))
        target = self.write("target.bin", b"")
        link = self.path("link.bin")
        os.symlink("target.bin", link)
        result = self.run_with_fault([source, link], target, "write", nth=1, errno="EIO")
        self.assertEqual((result.returncode, result.stderr),
                         (1, self.program.failure("cannot write", link, errno.EIO, 0)))
        self.assertTrue(os.path.islink(link))
        self.assertTrue(os.path.exists(target))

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

"""Usage: the usage text, on the terminal only."""

import os
import tempfile

from .harness import Folder


class Usage(Folder):

    def test_usage_on_the_terminal(self):
        for args in ([], ["only-input.rc"], ["--help"]):
            with self.subTest(args=args):
                status, shown = self.program.run_on_terminal(args, self.dir)
                self.assertEqual(status, 0)
                self.assertShowsUsage(shown)
                self.assertEqual(os.listdir(self.dir), [])

    def test_usage_bypasses_redirected_standard_output(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            stdout_path = os.path.join(elsewhere, "stdout.txt")
            status, shown = self.program.run_on_terminal(["a.rc"], self.dir, stdout_path)
            self.assertEqual(status, 0)
            self.assertShowsUsage(shown)
            with open(stdout_path, "rb") as f:
                self.assertEqual(f.read(), b"")
            self.assertEqual(os.listdir(self.dir), [])

    def test_without_a_terminal_the_usage_is_lost_quietly(self):
        result = self.program.run([], cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        self.assertEqual(os.listdir(self.dir), [])

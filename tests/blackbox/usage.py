"""Usage: the usage text, on the terminal, or on standard error without one."""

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

    def test_without_a_terminal_the_usage_goes_to_standard_error(self):
        # As in a build or CI: no controlling terminal, so a forgotten
        # argument shows in the log. The status stays 0, as it always was.
        for args in ([], ["only-input.rc"], ["--help"]):
            with self.subTest(args=args):
                result = self.program.run(args, cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, b"", self.program.usage))
                self.assertEqual(os.listdir(self.dir), [])

    def test_without_a_console_window_the_usage_goes_to_standard_error(self):
        # Build tools and IDE task runners start programs with
        # CREATE_NO_WINDOW: a console of their own that nobody sees, and
        # standard error redirected to the log they show.
        if not self.program.windows:
            self.skipTest("Windows only: a POSIX terminal is always one that shows")
        logs = self.path("logs")
        os.mkdir(logs)
        work = self.path("work")
        os.mkdir(work)
        stdout_path, stderr_path = os.path.join(logs, "out.txt"), os.path.join(logs, "err.txt")
        for args in ([], ["only-input.rc"]):
            with self.subTest(args=args):
                result = self.program.run([stdout_path, stderr_path, self.program.path] + args,
                                          cwd=work, executable=self.helper("start_hidden"))
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                with open(stderr_path, "rb") as f:
                    self.assertEqual(f.read(), self.program.usage)
                with open(stdout_path, "rb") as f:
                    self.assertEqual(f.read(), b"")
                self.assertEqual(os.listdir(work), [])

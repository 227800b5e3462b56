"""WindowsFailures: what a Windows user meets and a POSIX system has no like of."""

import os
import subprocess

from .harness import (ERROR_ACCESS_DENIED, ERROR_INVALID_NAME, ERROR_SHARING_VIOLATION,
                      TIMEOUT, Folder)


class WindowsFailures(Folder):
    """What a Windows user meets and a POSIX system has no like of."""

    def setUp(self):
        super().setUp()
        if not self.program.windows:
            self.skipTest("Windows only: POSIX names may hold < and |, and "
                          "POSIX files have no sharing modes")

    def test_input_held_open_by_another_program(self):
        source = self.write("in.rc", b"1\n")
        holder = subprocess.Popen(self.program.emulated([self.program.hold_file, source]), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            output = self.path("out.bin")
            result = self.program.run([source, output])
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (1, b"", self.program.failure("cannot open", source, 0,
                                              ERROR_SHARING_VIOLATION)))
            self.assertFalse(os.path.exists(output))
        finally:
            holder.stdin.close()
            holder.wait(timeout=TIMEOUT)

    def test_read_only_output(self):
        if os.geteuid() == 0:
            self.skipTest("as root: wine maps read-only to the POSIX mode, and "
                          "root may write any file")
        source = self.write("in.rc", b"1\n")
        output = self.write("out.bin", b"keep")
        os.chmod(output, 0o444)
        self.assertEqual(self.program.run([source, output]).stderr,
                         self.program.failure("cannot create", output, 0, ERROR_ACCESS_DENIED))
        self.assertEqual(self.read("out.bin"), b"keep")

    def test_characters_windows_forbids(self):
        source = self.write("in.rc", b"1\n")
        for args, what, path in (([source, "a<b.bin"], "cannot create", "a<b.bin"),
                                 (["a|b.rc", "out.bin"], "cannot open", "a|b.rc"),
                                 ([source, 'a"b.bin'], "cannot create", 'a"b.bin')):
            with self.subTest(path=path):
                result = self.program.run(args, cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, b"", self.program.failure(what, path, 0, ERROR_INVALID_NAME)))
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.rc"])

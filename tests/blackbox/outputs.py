"""Outputs: the number file on devices and pipes."""

import os
import subprocess

from .harness import TIMEOUT, Folder
from .model import records


class Outputs(Folder):

    LABELS = ("scan",)

    def test_standard_output_into_a_pipe(self):
        self.only_native("Windows has no /dev/stdout, and wine's server, which "
                         "opens files by name, would find its own there")
        source = self.write("in.rc", b"1\n2\n")
        result = self.program.run([source, "/dev/stdout"])
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, records([1, 2]), b""))

    def test_null_device(self):
        source = self.write("in.rc", b"1\n2\n")
        result = self.program.run([source, "NUL" if self.program.windows else "/dev/null"], cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.rc"])

    def test_input_from_a_named_pipe(self):
        fifo = self.path("pipe")
        os.mkfifo(fifo)
        writer = subprocess.Popen(["sh", "-c", 'printf "5\\r\\n6" > "$1"',
                                   "sh", fifo])
        result = self.program.run([fifo, self.path("out.bin")])
        writer.wait(timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.read("out.bin"), records([5, 6]))

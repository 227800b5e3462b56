"""Streaming: more than 4 GiB through a named pipe in flat memory."""

import os
import subprocess
import threading

from .harness import GNU_TIME, Folder
from .model import MAX_VALUE, records


class Streaming(Folder):

    LABELS = ("long",)

    def test_more_than_4_gib_through_a_named_pipe(self):
        self.only_native("reading gigabytes through wine's pipes takes far "
                         "too long")
        if self.program.valgrind:
            self.skipTest("far too slow under valgrind")
        if not os.access(GNU_TIME, os.X_OK):
            self.skipTest(f"{GNU_TIME} is missing (apt-get install time), "
                          "which measures peak memory")
        line = b"    MENUITEM SEPARATOR  // a line without a number in it" \
               b" ........................................\r\n"
        chunk = line * (1024 * 1024 // len(line))
        chunks = 4 * 1024 + 8
        self.assertGreater(chunks * len(chunk), 4 * 1024 ** 3)
        fifo = self.path("pipe")
        os.mkfifo(fifo)

        def feed():
            with open(fifo, "wb") as pipe:
                for i in range(chunks):
                    if i % 512 == 0:
                        pipe.write(b"ID %d\r\n" % i)
                    pipe.write(chunk)
                pipe.write(b"4294967296 without a line feed")

        def peak_kib(args):
            # GNU time measures the program alone: a child started from
            # Python would count the interpreter's own pages up to its exec.
            report = self.path("peak.txt")
            result = subprocess.run(
                [GNU_TIME, "-f", "%M", "-o", report] + self.program.command(args),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE, check=False)
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            with open(report) as f:
                return int(f.read().split()[-1])

        small = self.write("small.rc", line * 1000 + b"ID 1\r\n")
        small_peak = peak_kib([small, self.path("small.bin")])
        writer = threading.Thread(target=feed)
        writer.start()
        big_peak = peak_kib([fifo, self.path("out.bin")])
        writer.join()
        self.assertEqual(self.read("out.bin"),
                         records(list(range(0, chunks, 512)) + [MAX_VALUE]))
        # Flat: the same as for a few kilobytes, up to the noise that address
        # randomisation brings.
        self.assertLessEqual(big_peak, small_peak + 1024)

"""Interrupts: a run ended by SIGINT, SIGTERM or SIGHUP (Ctrl+C on Windows)
leaves no number file, as a failed run does, and ends as the signal ends a
process."""

import fcntl
import os
import signal
import subprocess
import termios
import time

from .harness import TIMEOUT, Folder
from .model import records

# What a Windows console program ends with on Ctrl+C (STATUS_CONTROL_C_EXIT),
# of which wine hands its low byte to the Linux side.
CONTROL_C_EXIT_LOW_BYTE = 0x3A
WAIT = 60


class Interrupts(Folder):

    def setUp(self):
        super().setUp()
        self.fifo = self.path("in.fifo")
        os.mkfifo(self.fifo)
        self.output = self.path("out.bin")

    def signals(self):
        if self.program.windows:
            # wine turns SIGINT into Ctrl+C for the program; SIGTERM and
            # SIGHUP end wine itself, as no Windows program could see them.
            return (signal.SIGINT,)
        return (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def status_after(self, number):
        if self.program.windows:
            return CONTROL_C_EXIT_LOW_BYTE
        return -number

    def start(self, output, preexec_fn=None):
        """Starts the program on the named pipe; returns it and the pipe's
        writing end, open once the program opened its input."""
        process = subprocess.Popen(
            self.program.command([self.fifo, output]), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
            preexec_fn=preexec_fn)
        self.addCleanup(self.stop, process)
        # Blocks until the program opens the pipe to read it.
        feed = os.open(self.fifo, os.O_WRONLY)
        self.addCleanup(self.close_quietly, feed)
        return process, feed

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.kill()
        process.communicate()

    @staticmethod
    def close_quietly(fd):
        try:
            os.close(fd)
        except OSError:
            pass

    def wait_until(self, what, condition):
        deadline = time.monotonic() + WAIT
        while not condition():
            if time.monotonic() > deadline:
                self.fail(f"no {what} within {WAIT} s")
            time.sleep(0.01)

    def size_of(self, path):
        try:
            return os.stat(path).st_size
        except FileNotFoundError:
            return -1

    @staticmethod
    def unread(feed):
        """Bytes written into the pipe that the program has not read yet."""
        return int.from_bytes(fcntl.ioctl(feed, termios.FIONREAD, b"\0\0\0\0"), "little")

    def feed_then_interrupt(self, number, moment, existed):
        """Interrupts a run at moment: start (the output just made), middle
        (records already written) or end (all input read, the last records
        not yet written, the input not yet ended)."""
        if existed:
            self.write("out.bin", b"old records")
        process, feed = self.start(self.output)
        # Made, or emptied: the run has opened its output.
        self.wait_until("output opened", lambda: self.size_of(self.output) == 0)
        block = self.program.block_size
        if moment == "middle":
            # More records than a block holds: the first block is out.
            line_count = block // 4 + 100
            os.write(feed, b"12\n" * line_count)
            self.wait_until("records written", lambda: self.size_of(self.output) >= block)
        elif moment == "end":
            os.write(feed, b"ID 7\nID 8\n")
            self.wait_until("input read", lambda: self.unread(feed) == 0)
        process.send_signal(number)
        stdout, stderr = process.communicate(timeout=TIMEOUT)
        self.assertEqual((process.returncode, stdout, stderr),
                         (self.status_after(number), b"", b""))
        self.assertFalse(os.path.exists(self.output), "the number file is left")

    def test_an_interrupted_run_removes_its_number_file(self):
        for number in self.signals():
            for moment in ("start", "middle", "end"):
                for existed in (False, True):
                    with self.subTest(signal=number.name, moment=moment, existed=existed):
                        self.feed_then_interrupt(number, moment, existed)

    def test_an_ignored_signal_stays_ignored(self):
        # A background job's shell, or nohup, starts it with the signal ignored.
        self.only_native("a Windows program inherits an ignored Ctrl+C through "
                         "a flag of Windows' own, which no Linux parent sets")
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                process, feed = self.start(
                    self.output, preexec_fn=lambda: signal.signal(number, signal.SIG_IGN))
                self.wait_until("output opened", lambda: self.size_of(self.output) == 0)
                os.write(feed, b"ID 7\n")
                self.wait_until("input read", lambda: self.unread(feed) == 0)
                process.send_signal(number)
                os.write(feed, b"ID 8\n")
                os.close(feed)
                stdout, stderr = process.communicate(timeout=TIMEOUT)
                self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
                self.assertEqual(self.read("out.bin"), records([7, 8]))

    def test_what_is_not_the_runs_own_file_stays(self):
        # A symbolic link is left, and the file it leads to, as after a
        # failed write; so is a device.
        cases = [("NUL", ())] if self.program.windows else [(os.devnull, (os.devnull,))]
        if not self.program.windows:
            # wine follows a Linux link as Windows knows no such thing.
            target = self.write("target.bin", b"")
            link = self.path("link.bin")
            os.symlink("target.bin", link)
            cases.append((link, (link, target)))
        for output, kept in cases:
            with self.subTest(output=output):
                process, feed = self.start(output)
                os.write(feed, b"12\n" * 10)
                self.wait_until("input read", lambda: self.unread(feed) == 0)
                number = self.signals()[0]
                process.send_signal(number)
                process.communicate(timeout=TIMEOUT)
                self.assertEqual(process.returncode, self.status_after(number))
                for path in kept:
                    self.assertTrue(os.path.lexists(path), f"{path} is gone")

    def test_an_output_pipe_that_nobody_reads_can_be_interrupted(self):
        # Opening it waits for a reader; the interrupt must end that wait.
        self.only_native("a Windows program cannot open a Linux named pipe")
        output = self.path("out.fifo")
        os.mkfifo(output)
        process, _ = self.start(output)
        time.sleep(0.2)
        process.send_signal(signal.SIGTERM)
        stdout, stderr = process.communicate(timeout=TIMEOUT)
        self.assertEqual((process.returncode, stdout, stderr), (-signal.SIGTERM, b"", b""))
        self.assertTrue(os.path.exists(output))

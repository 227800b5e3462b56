"""Interrupts: a run ended by SIGINT, SIGTERM or SIGHUP (Ctrl+C on Windows)
before its output is closed leaves no number file, as a failed run does, and
ends as the signal ends a process; once the output is closed the run has
succeeded, and an interrupt changes nothing."""

import fcntl
import os
import random
import shutil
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
# How long the preloaded hook holds the program at a moment a test picked.
PAUSE_MS = 400
# The runs interrupted at moments drawn at random.
RANDOM_RUNS = 40


class Interrupts(Folder):

    def setUp(self):
        super().setUp()
        self.fifo = self.path("in.fifo")
        os.mkfifo(self.fifo)
        self.output = self.path("out.bin")
        if self.program.windows:
            self.use_own_wine_prefix()

    def use_own_wine_prefix(self):
        """Each case runs wine in a prefix of its own, with a wine server
        that starts with its first program: the races between Ctrl+C's
        thread and the program's own show most there. The prefix is the
        build's, linked file by file, which is quick; the registry files,
        which wine writes, are copies."""
        shared = os.environ.get("WINEPREFIX")
        if not shared or not os.path.isdir(shared):
            self.skipTest("no wine prefix to start from (WINEPREFIX)")
        own = self.path("wine")
        self.link_prefix(shared, own)
        for name in os.listdir(own):
            if name.endswith(".reg"):
                os.remove(os.path.join(own, name))
                shutil.copy2(os.path.join(shared, name), os.path.join(own, name))
        self.env = dict(os.environ, WINEPREFIX=own)
        # The server and wine's services started here, with none of a run's
        # pipes in their hands: started by a run, they would hold its output
        # pipes open long after it ends (as tests/wine_session.sh says).
        for command in ([self.program.wineserver, "-p5"], [self.program.emulator[0], "wineboot"]):
            subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=TIMEOUT, check=True)
        self.addCleanup(subprocess.run, [self.program.wineserver, "-k"], env=self.env,
                        capture_output=True, check=False)

    def assertRemoved(self, path, message):
        """Gone when the run has ended. The Windows program removes its
        output itself before it ends where the system can (Windows 10,
        wine), and else leaves it to the system as the process ends; under
        wine that is the server's work, which on a busy machine comes a
        little after the Linux process has ended, so it is waited for."""
        deadline = time.monotonic() + (5 if self.program.windows else 0)
        while os.path.lexists(path) and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertFalse(os.path.lexists(path), message)

    @staticmethod
    def link_prefix(shared, own):
        """Links the prefix's files into own, but for what its Temp folders
        hold: the other tests' programs, running at the same time in the
        shared prefix, make and remove their files there, which a copy
        would meet half gone."""
        for folder, folders, files in os.walk(shared):
            relative = os.path.relpath(folder, shared)
            os.makedirs(os.path.join(own, relative), exist_ok=True)
            # Links to folders (dosdevices' drives) are made, not followed.
            links = [name for name in folders if os.path.islink(os.path.join(folder, name))]
            folders[:] = [name for name in folders if name not in links]
            if "temp" in relative.lower().split(os.sep):
                continue
            for name in files + links:
                source = os.path.join(folder, name)
                target = os.path.join(own, relative, name)
                try:
                    if os.path.islink(source):
                        os.symlink(os.readlink(source), target)
                    else:
                        os.link(source, target)
                except FileNotFoundError:
                    pass  # removed since the walk listed it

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

    env = None

    def popen(self, args, env=None, preexec_fn=None):
        return subprocess.Popen(
            self.program.command(args), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
            preexec_fn=preexec_fn, env=env or self.env)

    def start(self, output, preexec_fn=None, env=None):
        """Starts the program on the named pipe; returns it and the pipe's
        writing end, open once the program opened its input."""
        process = self.popen([self.fifo, output], env=env, preexec_fn=preexec_fn)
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

    # Where the preloaded hook holds the run: the file whose close it
    # waits at, and the mark that says it got there.
    HOOKED = {"after the last read": ("input", ".closing"),
              "during the close": ("output", ".closing"),
              "after the close": ("output", ".exiting")}

    def hook(self, moment):
        """The environment that holds the run at moment, and the mark that
        says it is there; None where no hook reaches the program. The
        Windows program's hook is loaded once the run is under way (see
        load_hook) and holds only the output's close and the exit."""
        if moment not in self.HOOKED:
            return None, None
        which, suffix = self.HOOKED[moment]
        # A mark of its own for each run, as the runs of a case share its folder.
        self.hooked_runs = getattr(self, "hooked_runs", 0) + 1
        mark = self.path(f"hook-{self.hooked_runs}")
        if self.program.windows:
            if which == "input":
                self.skipTest("the Windows program's hook knows its output by the "
                              "file's number, which a Linux named pipe has none of")
            self.helper("close_hook")
            env = dict(self.env, VOSTREL_FAULT_FILE=self.windows_path(self.output),
                       VOSTREL_FAULT_PAUSE_MS=str(PAUSE_MS),
                       VOSTREL_FAULT_MARK=self.windows_path(mark))
            return env, mark + suffix
        if not self.program.fault_library:
            self.skipTest("the moments around the close are held by a preloaded "
                          "library, which this build's program does not take")
        env = self.program.fault_environment(self.fifo if which == "input" else self.output,
                                             "close", pause_ms=PAUSE_MS, mark=mark)
        return env, mark + suffix

    @staticmethod
    def windows_path(path):
        return "Z:" + os.path.realpath(path).replace("/", "\\")

    def load_hook(self):
        """Loads the hook into the Windows program, which is waiting for its
        input by now, its output open."""
        loaded = subprocess.run(
            self.program.emulated([self.helper("inject_hook"),
                                   os.path.basename(self.program.path),
                                   self.windows_path(self.helper("close_hook"))]),
            env=self.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT,
            check=False)
        self.assertEqual((loaded.returncode, loaded.stdout.strip()), (0, b"loaded"),
                         loaded.stderr)

    def feed_then_interrupt(self, number, moment, existed):
        """Interrupts a run at moment: start (the output just made), middle
        (records already written), end (all input read, the last records not
        yet written, the input not yet ended); or, held there by the hook,
        after the last read, during the output's close or after it. Returns
        whether the run counted as interrupted."""
        if existed:
            self.write("out.bin", b"old records")
        env, mark = self.hook(moment)
        process, feed = self.start(self.output, env=env)
        # Made, or emptied: the run has opened its output.
        self.wait_until("output opened", lambda: self.size_of(self.output) == 0)
        block = self.program.block_size
        values = []
        if moment == "middle":
            # More records than a block holds: the first block is out.
            line_count = block // 4 + 100
            os.write(feed, b"12\n" * line_count)
            self.wait_until("records written", lambda: self.size_of(self.output) >= block)
        elif moment == "end":
            os.write(feed, b"ID 7\nID 8\n")
            self.wait_until("input read", lambda: self.unread(feed) == 0)
        elif mark:
            if self.program.windows:
                self.load_hook()
            values = [7, 8]
            os.write(feed, b"ID 7\nID 8\n")
            os.close(feed)
            self.wait_until(f"run {moment}", lambda: os.path.exists(mark))
        process.send_signal(number)
        stdout, stderr = process.communicate(timeout=TIMEOUT)
        # A writer left open would hold back the end of the next run's input.
        self.close_quietly(feed)
        if moment == "after the close":
            self.assertEqual((process.returncode, stdout, stderr), (0, b"", b""))
            self.assertEqual(self.read("out.bin"), records(values))
            return
        self.assertEqual((process.returncode, stdout, stderr),
                         (self.status_after(number), b"", b""))
        self.assertRemoved(self.output, "the number file is left")

    def test_an_interrupted_run_removes_its_number_file(self):
        for number in self.signals():
            for moment in ("start", "middle", "end", "after the last read",
                           "during the close"):
                for existed in (False, True):
                    with self.subTest(signal=number.name, moment=moment, existed=existed):
                        self.feed_then_interrupt(number, moment, existed)

    def test_an_interrupt_after_the_close_changes_nothing(self):
        for number in self.signals():
            for existed in (False, True):
                with self.subTest(signal=number.name, existed=existed):
                    self.feed_then_interrupt(number, "after the close", existed)

    def test_an_interrupt_at_any_moment_keeps_the_rule(self):
        """Ctrl+C or SIGINT at moments drawn around the end of a run: each
        run is either interrupted, without a number file, or completed, with
        the whole file, never anything between; and both kinds occur. The
        moment moves later after each interrupted run and earlier after each
        completed one, so the draws keep to the end of the run, where the
        close and the interrupt race."""
        slow = bool(self.program.valgrind) or self.program.under_qemu
        lines = (2 if slow else 20) * 1000 * 1000
        source = self.write("in.rc", b"12\n" * lines)
        whole = records([12]) * lines
        # Taken from the moment the output exists, by when the program's
        # handler is in place.
        moment = self.time_to_end(source)
        seed = random.randrange(1 << 30)
        draw = random.Random(seed)
        seen = []
        for run in range(RANDOM_RUNS):
            delay = moment * draw.uniform(0.5, 1.5)
            if os.path.lexists(self.output):
                os.remove(self.output)
            process = self.popen([source, self.output])
            self.addCleanup(self.stop, process)
            self.wait_until("output made", lambda: os.path.exists(self.output)
                            or process.poll() is not None)
            time.sleep(delay)
            process.send_signal(signal.SIGINT)
            stdout, stderr = process.communicate(timeout=TIMEOUT)
            status = process.returncode
            where = f"run {run} (seed {seed}), {delay * 1000:.1f} ms after the output was made"
            self.assertEqual((stdout, stderr), (b"", b""), where)
            if status == self.status_after(signal.SIGINT):
                self.assertRemoved(self.output,
                                   f"{where}: interrupted, and the number file is left")
                seen.append("interrupted")
                moment *= 1.15
            else:
                size = self.size_of(self.output)
                if (self.program.windows and status == -signal.SIGSEGV and size == len(whole)
                        and self.read("out.bin") == whole):
                    # Wine's own: its SIGINT handler starts the thread that
                    # runs Ctrl+C's handler, and one started while the
                    # process exits now and then crashes wine 10, whatever
                    # the handler does (earlier handlers of this program
                    # crashed so too). The run had completed, its file
                    # whole: what the program answers for held.
                    print(f"{where}: wine crashed as the completed run exited")
                    seen.append("completed")
                    moment /= 1.15
                    continue
                self.assertEqual(status, 0, f"{where}: ended neither interrupted nor whole")
                self.assertEqual(size, len(whole),
                                 f"{where}: status 0 with {size} of {len(whole)} bytes")
                self.assertTrue(self.read("out.bin") == whole,
                                f"{where}: status 0 with other bytes than the records")
                seen.append("completed")
                moment /= 1.15
        for kind in ("interrupted", "completed"):
            self.assertIn(kind, seen, f"no run was {kind} (seed {seed})")

    def time_to_end(self, source):
        """Seconds from the moment the output exists to the end of a run on
        source that nothing interrupts."""
        process = self.popen([source, self.output])
        self.addCleanup(self.stop, process)
        self.wait_until("output made", lambda: os.path.exists(self.output)
                        or process.poll() is not None)
        made = time.monotonic()
        process.communicate(timeout=TIMEOUT)
        self.assertEqual(process.returncode, 0)
        return max(time.monotonic() - made, 0.001)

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

"""The program under test, how to run it, the messages it gives, and the base
of every group of cases."""

import errno
import os
import pty
import subprocess
import tempfile
import termios
import unittest

from .model import (character_bytes, characters, first_block_characters,
                    model_values, records)

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(TESTS, "fixtures")
FUZZ = os.path.join(TESTS, "fuzz")

TIMEOUT = 120
GNU_TIME = "/usr/bin/time"

# Windows error codes and the texts wine's FormatMessageA gives for them.
ERROR_FILE_NOT_FOUND = 2
ERROR_PATH_NOT_FOUND = 3
ERROR_ACCESS_DENIED = 5
ERROR_GEN_FAILURE = 31
ERROR_SHARING_VIOLATION = 32
ERROR_DISK_FULL = 112
ERROR_INVALID_NAME = 123
WINE_REASONS = {
    ERROR_FILE_NOT_FOUND: "File not found",
    ERROR_PATH_NOT_FOUND: "Path not found",
    ERROR_ACCESS_DENIED: "Access denied",
    ERROR_GEN_FAILURE: "General failure",
    ERROR_SHARING_VIOLATION: "Sharing violation",
    ERROR_DISK_FULL: "Disk full",
    ERROR_INVALID_NAME: "Invalid name",
}


def in_single_quotes(text):
    """text as it stands between single quotes in a shell-quoted path."""
    return text.replace("'", "'\\''")


def shell_quoted(path):
    """How a message shows a path with no control character in it (the
    temporary folders hold the clone's path, which may hold a quote): in
    single quotes; in double quotes when a quote is the only character that
    needs them, as coreutils decides."""
    def fits_double_quotes(offset, char):
        return (ord(char) >= 0x80 or (char.isascii() and char.isalnum())
                or char in "' %+,-./:@]_" or (offset == 0 and char in "#~"))
    if "'" in path and all(fits_double_quotes(*pair) for pair in enumerate(path)):
        return f'"{path}"'
    return f"'{in_single_quotes(path)}'"


def usage_text(version, windows):
    # The Windows program's .zip holds readme.txt where POSIX has a man page.
    manual = b"readme.txt" if windows else b"man vostrel"
    return (b"\n"
            b" Usage: [vostrel myMenu.rc myMenu.bin] \n"
            b" vostrel " + version.encode() + b": each line's digits make one"
            b" 32-bit number; see " + manual + b"\n")


class ProgramUnderTest:
    """The built program and everything about how it runs: the emulator it
    needs (a list of words: the program and its own arguments), valgrind
    when the memory is checked, the fault library that can be preloaded, the
    build's version and block size, the corpus folder, and the build's own
    Windows programs that stand in for other programs (tests/hold_file.cpp,
    tests/pipe_server.cpp, tests/start_hidden.cpp) or hold this one at a
    moment (tests/close_hook.cpp, loaded by tests/inject_hook.cpp), by name."""

    def __init__(self, path, corpus, version, block_size, emulator=(),
                 valgrind="", fault_library="", helpers=None):
        self.path = path
        self.corpus = corpus
        self.version = version
        # Bytes the program reads and writes at a time (kIoBlockSize).
        self.block_size = block_size
        self.emulator = list(emulator)
        self.valgrind = valgrind
        self.fault_library = fault_library
        self.helpers = dict(helpers or {})
        self.windows = path.lower().endswith(".exe")
        self.usage = usage_text(version, self.windows)

    @property
    def launcher(self):
        """What goes before the program on its command line."""
        if self.valgrind:
            # Any error the memory checker finds fails the run with status 99.
            return [self.valgrind, "-q", "--error-exitcode=99", "--leak-check=full",
                    "--errors-for-leak-kinds=definite,indirect"]
        return self.emulator

    @property
    def wineserver(self):
        """The wine server beside the loader that runs the program:
        /usr/bin/wine's is /usr/bin/wineserver, /usr/lib/wine/wine64's
        /usr/lib/wine/wineserver."""
        folder = os.path.dirname(self.emulator[0]) if self.emulator else ""
        return os.path.join(folder, "wineserver")

    @property
    def under_qemu(self):
        return bool(self.emulator) and \
            os.path.basename(self.emulator[0]).startswith("qemu-")

    def command(self, args, executable=None):
        return self.launcher + [executable or self.path] + list(args)

    def emulated(self, args):
        """Another program of the same build, run the way this one is."""
        return self.emulator + list(args)

    def run(self, args, cwd=None, prefix=(), preexec_fn=None, env=None,
            executable=None):
        """Runs the program (or a copy of it) with no controlling terminal."""
        return subprocess.run(list(prefix) + self.command(args, executable), cwd=cwd,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIMEOUT, start_new_session=True,
                              preexec_fn=preexec_fn, env=env, check=False)

    def run_on_terminal(self, args, cwd, stdout_path=None):
        """Runs the program on a new pseudo-terminal; returns its status and
        every byte that reached the terminal."""
        command = self.command(args)
        pid, master = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                # Raw output: the terminal must not turn LF into CR LF, so
                # that the bytes read back are the program's own.
                attributes = termios.tcgetattr(1)
                attributes[1] &= ~termios.OPOST
                termios.tcsetattr(1, termios.TCSANOW, attributes)
                if stdout_path:
                    fd = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
                    os.dup2(fd, 1)
                os.execvp(command[0], command)
            finally:
                os._exit(127)
        shown = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # EIO: the program's side of the terminal is gone
                break
            if not chunk:
                break
            shown += chunk
        _, status = os.waitpid(pid, 0)
        os.close(master)
        return os.waitstatus_to_exitcode(status), shown

    def fault_environment(self, path, call, **plan):
        """The environment that makes the plan's reads or writes on path go
        wrong (see fault_inject.cpp)."""
        env = dict(os.environ, VOSTREL_FAULT_FILE=os.path.realpath(path),
                   VOSTREL_FAULT_CALL=call)
        env.update({f"VOSTREL_FAULT_{k.upper()}": str(v) for k, v in plan.items()})
        # ld.so splits LD_PRELOAD at blanks as well as at colons, so the
        # library's path, which holds the clone's, cannot go there: its bare
        # name does, and ld.so finds it in LD_LIBRARY_PATH, which is split
        # only at colons and semicolons.
        folder, name = os.path.split(self.fault_library)
        env["LD_LIBRARY_PATH"] = os.pathsep.join(
            [folder] + [p for p in (env.get("LD_LIBRARY_PATH"),) if p])
        if self.under_qemu:
            # qemu-user is a host program: LD_PRELOAD would load the guest's
            # library into it. QEMU_SET_ENV reaches the guest program alone;
            # it is split at commas, so only the bare name goes through it.
            # LD_LIBRARY_PATH reaches qemu too, where it is harmless: the
            # folder holds no library of the host's.
            settings = [s for s in (env.get("QEMU_SET_ENV"),) if s]
            env["QEMU_SET_ENV"] = ",".join(settings + ["LD_PRELOAD=" + name])
        else:
            env["LD_PRELOAD"] = name
        return env

    def message(self, text):
        """One line on standard error, in UTF-8; on Windows it ends in CR LF."""
        return (text + ("\r\n" if self.windows else "\n")).encode()

    def failure(self, what, path, posix_code, windows_code, shown=None):
        """The failure line; shown is how the path appears, when it is not
        plainly 'path'."""
        reason = (WINE_REASONS[windows_code] if self.windows
                  else os.strerror(posix_code))
        shown = shown or shell_quoted(path)
        return self.message(f"vostrel: {what} {shown}: {reason}")

    def same_file(self, output, shown=None):
        shown = shown or shell_quoted(output)
        return self.message(f"vostrel: {shown} is the input file")


def unmount(folders):
    """Unmounts what mount_tmpfs mounted; a folder never mounted is passed."""
    for folder in folders:
        subprocess.run(["umount", folder], capture_output=True, check=False)


class Folder(unittest.TestCase):
    """Each test works in a fresh temporary folder. A group's LABELS go to
    the build with its name."""

    LABELS = ()
    # Set once by the driver, before any case runs.
    program = None

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="vostrel-bb-")
        self.dir = self._folder.name

    def tearDown(self):
        self._folder.cleanup()

    def helper(self, name):
        """The path of the build's Windows program name, or a skip."""
        if name not in self.program.helpers:
            self.skipTest(f"no {name} program was given (--{name.replace('_', '-')})")
        return self.program.helpers[name]

    def only_native(self, reason):
        if self.program.windows:
            self.skipTest(reason)

    def assertShowsUsage(self, shown):
        usage = self.program.usage
        if not self.program.windows:
            self.assertEqual(shown, usage)
            return
        # Wine draws its console with escape sequences and ends lines its own
        # way, so only the text of each line can be looked for.
        for line in usage.split(b"\n"):
            self.assertIn(line.rstrip(b" "), shown)

    def path(self, name):
        return os.path.join(self.dir, name)

    def fixture(self, name):
        with open(os.path.join(FIXTURES, name), "rb") as f:
            return f.read()

    def mount_tmpfs(self, folder, size="1m"):
        """Makes folder a small tmpfs of its own, or skips the test; the
        test must unmount it before its folder goes."""
        if os.geteuid() != 0:
            self.skipTest("mounting a file system needs root")
        os.mkdir(folder)
        made = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder],
                              capture_output=True, check=False)
        if made.returncode != 0:
            self.skipTest(f"mounting is not allowed here: {made.stderr.decode().strip()}")

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def convert(self, data):
        """Converts data; checks a clean run and returns the number file."""
        source = self.write("in.rc", data)
        result = self.program.run([source, self.path("out.bin")])
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        return self.read("out.bin")

    def run_with_fault(self, args, path, call, **plan):
        return self.program.run(
            args, env=self.program.fault_environment(path, call, **plan))

    def assertCrLfAcrossTheFirstReadEdge(self, data):
        """data's CR LF pair is cut by the end of the program's first read:
        the CR the last character it gives, the LF the first of the next.

        By the block size alone that is arithmetic; where the fault library
        can make the second read fail, the program shows it too. Then only
        lines ended in the first read give records: the pair's line none,
        and the same file with that CR turned into a LF one more."""
        count = first_block_characters(data, self.program.block_size)
        self.assertEqual(characters(data)[count - 1:count + 1], b"\r\n",
                         f"no CR LF across the edge after character {count}")
        if not self.program.fault_library:
            return
        start, end = character_bytes(data, count - 1)
        ended = data[:start] + data[start:end].replace(b"\r", b"\n") + data[end:]
        seen = []
        for form in (data, ended):
            first = characters(form)[:count]
            expected = records(model_values(first[:first.rfind(b"\n") + 1]))
            source = self.write("edge.rc", form)
            # A failed run removes a number file, but leaves a pipe alone:
            # standard output, a pipe here, shows what was written.
            result = self.run_with_fault([source, "/dev/stdout"], source, "read",
                                         nth=2, errno="EIO")
            self.assertEqual((result.returncode, result.stderr),
                             (1, self.program.failure("cannot read", source,
                                                      errno.EIO, 0)))
            self.assertEqual(result.stdout, expected)
            seen.append(expected)
        self.assertNotEqual(seen[0], seen[1], "the pair's line spells no number")

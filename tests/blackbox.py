#!/usr/bin/env python3
"""Black-box tests: run the built vostrel on real files and compare the exact
bytes it writes, its exit status and its messages.

    blackbox.py --program PATH --corpus DIR --version VERSION [--emulator PATH]
                [--valgrind NAME] [--fault-library PATH] [unittest arguments...]
    blackbox.py --list-groups

The same cases run against the Windows program (vostrel.exe) through wine;
the few that cannot hold there skip themselves and say why. The project's own
resource scripts in fixtures/ are always used; the corpus folder adds more
when it exists. --list-groups prints each group of cases with its labels
(scan: the group reaches the reader and the digit walk; long: it takes a
while), which is how the build finds them all.
"""

import argparse
import errno
import os
import pty
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import termios
import unittest

PROGRAM = ""
CORPUS = ""
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
EMULATOR = []
WINDOWS = False
FAULT_LIBRARY = ""
VALGRIND = ""
HOLD_FILE = ""

# The program reads and writes in blocks of this many bytes (kIoBlockSize).
BLOCK = 64 * 1024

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

USAGE = b""


def usage_text(version):
    return (b"\n"
            b" Usage: [vostrel myMenu.rc myMenu.bin] \n"
            b" vostrel " + version.encode() + b": each line's digits make one"
            b" 32-bit number; see man vostrel\n")

MAX_VALUE = 0xFFFFFFFF
TIMEOUT = 120
GNU_TIME = "/usr/bin/time"


def characters(data):
    """A file's characters, one byte each: its bytes, or after a UTF-16 mark
    its code units, ASCII ones as themselves and any other as 0x80 (which is
    no digit, LF, CR, zero or end mark); a last odd byte is none."""
    order = {b"\xff\xfe": "little", b"\xfe\xff": "big"}.get(data[:2])
    if order is None:
        return data
    units = (int.from_bytes(data[i:i + 2], order)
             for i in range(2, len(data) - 1, 2))
    return bytes(u if u < 0x80 else 0x80 for u in units)


def utf16(text, order):
    """text (str) as a UTF-16 file with its mark; lone surrogates pass."""
    mark = b"\xff\xfe" if order == "little" else b"\xfe\xff"
    return mark + text.encode(f"utf-16-{order[0]}e", "surrogatepass")


def model_values(data):
    """The values the number file must hold, worked out the plain way."""
    text = characters(data).split(b"\x1a", 1)[0].replace(b"\r\n", b"\n")
    values = []
    for line in _lines(text):
        for start in range(0, len(line), 511):
            piece = line[start:start + 511]
            walked = piece.split(b"\0", 1)[0].split(b"\n", 1)[0]
            digits = bytes(c for c in walked if 0x30 <= c <= 0x39)
            if digits:
                values.append(min(int(digits), MAX_VALUE))
    return values


def _lines(text):
    """Lines with their line feeds; the last one may have none."""
    start = 0
    while start < len(text):
        end = text.find(b"\n", start)
        end = len(text) if end < 0 else end + 1
        yield text[start:end]
        start = end


def unmount(folders):
    """Unmounts what mount_tmpfs mounted; a folder never mounted is passed."""
    for folder in folders:
        subprocess.run(["umount", folder], capture_output=True, check=False)


def records(values):
    return b"".join(struct.pack("<I", v) for v in values)


def message(text):
    """One line on standard error, in UTF-8; on Windows it ends in CR LF."""
    return (text + ("\r\n" if WINDOWS else "\n")).encode()


def failure(what, path, posix_code, windows_code, shown=None):
    """The failure line; shown is how the path appears, when it is not
    plainly 'path'."""
    reason = (WINE_REASONS[windows_code] if WINDOWS
              else os.strerror(posix_code))
    shown = shown or f"'{path}'"
    return message(f"vostrel: {what} {shown}: {reason}")


def same_file(output, shown=None):
    shown = shown or f"'{output}'"
    return message(f"vostrel: {shown} is the input file")


def command(args, program=None):
    return EMULATOR + [program or PROGRAM] + args


def run(args, cwd=None, prefix=(), preexec_fn=None, env=None, program=None):
    """Runs the program (or a copy of it) with no controlling terminal."""
    return subprocess.run(list(prefix) + command(args, program), cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=TIMEOUT, start_new_session=True,
                          preexec_fn=preexec_fn, env=env, check=False)


def run_on_terminal(args, cwd, stdout_path=None):
    """Runs the program on a new pseudo-terminal; returns its status and every
    byte that reached the terminal."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            # Raw output: the terminal must not turn LF into CR LF, so that
            # the bytes read back are the program's own.
            attributes = termios.tcgetattr(1)
            attributes[1] &= ~termios.OPOST
            termios.tcsetattr(1, termios.TCSANOW, attributes)
            if stdout_path:
                fd = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
                os.dup2(fd, 1)
            os.execv(command(args)[0], command(args))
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


class Folder(unittest.TestCase):
    """Each test works in a fresh temporary folder. A group's LABELS go to
    the build with its name."""

    LABELS = ()

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="vostrel-bb-")
        self.dir = self._folder.name

    def tearDown(self):
        self._folder.cleanup()

    def only_native(self, reason):
        if WINDOWS:
            self.skipTest(reason)

    def assertShowsUsage(self, shown):
        if not WINDOWS:
            self.assertEqual(shown, USAGE)
            return
        # Wine draws its console with escape sequences and ends lines its own
        # way, so only the text of each line can be looked for.
        for line in USAGE.split(b"\n"):
            self.assertIn(line.rstrip(b" "), shown)

    def path(self, name):
        return os.path.join(self.dir, name)

    def mount_tmpfs(self, folder):
        """Makes folder a small tmpfs of its own, or skips the test; the
        test must unmount it before its folder goes."""
        if os.geteuid() != 0:
            self.skipTest("mounting a file system needs root")
        os.mkdir(folder)
        made = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder],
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
        result = run([source, self.path("out.bin")])
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        return self.read("out.bin")


class Conversion(Folder):

    LABELS = ("scan",)

    def test_typical_run(self):
        self.assertEqual(self.convert(b"12, 7\nabc\n0"),
                         bytes.fromhex("7F000000 00000000"))

    def test_table(self):
        cases = [
            (b"", []),
            (b"BEGIN\nEND\n", []),
            (b"0\n", [0]),
            (b"-5\n0x1F\n2.5\n0042\n", [5, 1, 25, 42]),
            (b"4294967295\n4294967296\n99999999999\n", [MAX_VALUE] * 3),
            (b"0" * 20 + b"42\n", [42]),
            (b"1\r\n2\r\n3", [1, 2, 3]),
            (b"1\r2\n", [12]),
            (b"1\n2\x1a3\n4\n", [1, 2]),
            (b"\x1a7\n", []),
            (b"1\x002\n\x009\n", [1]),
            (b"\xb2\xb3\xe4\xb8\xad 8\n", [8]),
            (b"1" + b"a" * 509 + b"2" + b"3\n", [12, 3]),
            (b"a" * 511 + b"\n", []),
            (b"7" * 5 + b"a" * 595 + b"\n", [77777]),
            # Pieces that end inside the third 64-byte part of the piece buffer,
            # past bytes no earlier piece wrote: clean under valgrind.
            (b"a" * 128 + b"\n", []),
            (b"a" * 127 + b"9\n" + b"b" * 190 + b"\n", [9]),
            (b"8" * 129 + b"\n", [MAX_VALUE]),
        ]
        for data, values in cases:
            with self.subTest(data=data[:40]):
                self.assertEqual(self.convert(data), records(values))
                self.assertEqual(model_values(data), values)

    def test_arguments_after_the_second_are_ignored(self):
        source = self.write("in.rc", b"300\n")
        result = run([source, self.path("out.bin"), self.path("third"), "x"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.read("out.bin"), records([300]))
        self.assertFalse(os.path.exists(self.path("third")))

    def test_paths_with_blanks_and_quotes_arrive_whole(self):
        # On Windows the C runtime splits one command line back into words.
        os.mkdir(self.path("my menus"))
        source = self.write("my menus/a b.rc", b"12\n")
        output = self.path("my menus/o 'x'.bin")
        result = run([source, output])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.read("my menus/o 'x'.bin"), records([12]))

    def test_a_dash_is_a_file_name(self):
        self.write("-", b"5\n")
        result = run(["-", "out.bin"], cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        self.assertEqual(self.read("out.bin"), records([5]))

    def test_existing_output_is_emptied_even_without_records(self):
        self.write("out.bin", b"old records here")
        self.assertEqual(self.convert(b"no digits\n"), b"")

    def test_many_records_span_several_blocks(self):
        data = b"".join(b"ID %d\r\n" % i for i in range(100000))
        self.assertEqual(self.convert(data), records(range(100000)))


class Corpus(Folder):
    """Real resource scripts: the project's own, and the corpus folder's
    when it is there."""

    LABELS = ("scan",)

    def scripts(self, folder):
        names = sorted(n for n in os.listdir(folder) if n.endswith(".rc"))
        self.assertTrue(names, f"no resource scripts in {folder}")
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                yield name, f.read()

    def need_corpus(self):
        if not os.path.isdir(CORPUS):
            self.skipTest(f"no corpus folder at {CORPUS}: its extra scripts "
                          "are skipped")

    def check_lf_and_crlf(self, folder):
        for name, data in self.scripts(folder):
            if characters(data) is not data:
                continue  # UTF-16: the Utf16 group's
            with self.subTest(name=name):
                lf = data.replace(b"\r\n", b"\n")
                crlf = lf.replace(b"\n", b"\r\n")
                expected = records(model_values(lf))
                self.assertGreater(len(expected), 0)
                self.assertEqual(self.convert(data), expected)
                self.assertEqual(self.convert(lf), expected)
                self.assertEqual(self.convert(crlf), expected)

    def test_own_scripts_lf_and_crlf_give_the_same_number_file(self):
        self.check_lf_and_crlf(FIXTURES)

    def test_corpus_lf_and_crlf_give_the_same_number_file(self):
        self.need_corpus()
        self.check_lf_and_crlf(CORPUS)

    def fixture(self, name):
        with open(os.path.join(FIXTURES, name), "rb") as f:
            return f.read()

    def test_version_block(self):
        # Commas, dots, hexadecimal and the text "\0" all fall away; the
        # build date is over the limit.
        self.assertEqual(self.convert(self.fixture("version.rc")), records([
            1, 270118, 2700, 3, 0, 32, 2, 409040, 0, 0, 2701180, 201920260,
            270, MAX_VALUE, 4091200]))

    def test_utf8_string_tables(self):
        # The byte order mark and every letter outside ASCII are skipped, and
        # so are fullwidth digits.
        english = [1000, 1001, 10020, MAX_VALUE]
        self.assertEqual(self.convert(self.fixture("strings-utf8.rc")), records(
            [8, 65001] + english + english + [1000, 1001, 1000, 1001, 10020,
                                              1003]))

    def test_menus_and_accelerators(self):
        # CRLF line ends; "Zoom to &100%", 40022 joins into one number.
        written = self.convert(self.fixture("menus.rc"))
        self.assertEqual(written[:12], records([100, 101, 40001]))
        self.assertEqual(written[-16:], records([10040022, 20040023, 3, 70]))

    def test_fuzz_inputs(self):
        # The fuzzer's saved inputs, the awkward ones of every kind, through
        # the built program (and so through each copy, and under wine).
        here = os.path.dirname(os.path.abspath(__file__))
        for folder in ("seeds", "regressions"):
            folder = os.path.join(here, "fuzz", folder)
            for name in sorted(os.listdir(folder)):
                if name == "README.md":
                    continue
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                with self.subTest(name=name):
                    self.assertEqual(self.convert(data), records(model_values(data)))

    def test_first_records_of_pageant(self):
        self.need_corpus()
        with open(os.path.join(CORPUS, "pageant.rc"), "rb") as f:
            data = f.read()
        # 200 ICON / 201 ICON / 210 DIALOG DISCARDABLE 0, 0, 140, 60
        self.assertEqual(self.convert(data)[:12],
                         records([200, 201, 2100014060]))


class Utf16(Folder):
    """Files that start with a UTF-16 mark: one 16-bit code unit is one
    character, and only ASCII units can be digits, LF, CR, zero or 0x1A."""

    LABELS = ("scan",)

    def fixture(self, name):
        with open(os.path.join(FIXTURES, name), "rb") as f:
            return f.read()

    def test_utf16_forms_give_the_utf8_number_file(self):
        # No line of the scripts passes 511 characters, so every piece is
        # the same line in each form.
        for name in ("menus.rc", "dialogs.rc", "version.rc", "strings-utf8.rc"):
            text = self.fixture(name).decode("utf-8-sig")
            expected = self.convert(self.fixture(name))
            self.assertGreater(len(expected), 0)
            for order in ("little", "big"):
                for ends in ("\n", "\r\n"):
                    with self.subTest(name=name, order=order, ends=repr(ends)):
                        lines = text.replace("\r\n", "\n").replace("\n", ends)
                        self.assertEqual(self.convert(utf16(lines, order)), expected)

    def test_saved_utf16_scripts(self):
        self.assertEqual(self.convert(self.fixture("dialogs-utf16be.rc")),
                         self.convert(self.fixture("dialogs.rc")))
        english = [1000, 1001, 10020, MAX_VALUE]
        self.assertEqual(self.convert(self.fixture("strings-utf16le.rc")), records(
            [16] + english + english + [1000, 1001, 1000, 1001, 10020, 1003]))

    def test_units_that_hold_the_bytes_of_control_characters(self):
        # U+0A30 is the bytes 30 0A, U+3031 31 30, U+1A00 00 1A, U+0D0A
        # 0A 0D; the emoji's surrogates hold a zero byte. None of them is a
        # digit, line end, zero or end mark; U+0000 and U+001A are.
        data = self.fixture("hostile-utf16le.rc")
        big = b"\xfe\xff" + bytes(b for i in range(2, len(data), 2)
                                  for b in (data[i + 1], data[i]))
        for form in (data, big):
            self.assertEqual(self.convert(form),
                             records([5, 6, 7, 8, 9, 10, 12, 42]))

    def test_crlf_across_the_block_edge(self):
        # The CR is the last code unit of the first block read, the LF the
        # first of the next.
        before = (BLOCK - 2) // 2 - 1
        for order in ("little", "big"):
            with self.subTest(order=order):
                text = "x" * (before - 2) + "42\r\n7\r\n"
                data = utf16(text, order)
                self.assertEqual(data[BLOCK - 2:BLOCK],
                                 b"\r\0" if order == "little" else b"\0\r")
                self.assertEqual(self.convert(data), records([42, 7]))

    def test_lines_past_511_code_units(self):
        for order in ("little", "big"):
            with self.subTest(order=order):
                # Non-ASCII units count as characters of the piece too.
                data = utf16("1" + "\u00e9" * 509 + "2" + "3\n" + "x" * 600 + "4\n", order)
                self.assertEqual(self.convert(data), records([12, 3, 4]))

    def test_a_last_odd_byte_is_no_character(self):
        self.assertEqual(self.convert(utf16("5\n6", "little") + b"7"),
                         records([5, 6]))
        self.assertEqual(self.convert(b"\xfe\xff" + b"8"), b"")

    def test_only_a_leading_mark_counts(self):
        # A mark later in the file is two bytes 0x80 to 0xFF; a UTF-8 mark
        # is three.
        self.assertEqual(self.convert(b"1\xff\xfe" + b"2\n"), records([12]))
        self.assertEqual(self.convert(b"\xef\xbb\xbf" + b"3\n"), records([3]))
        self.assertEqual(self.convert(b"\xff"), b"")

    def test_from_a_named_pipe_one_byte_at_a_time(self):
        data = utf16("1 MENU\r\n\u010ce\u0161tina 40001\r\n", "little") + b"9"
        fifo = self.path("pipe")
        os.mkfifo(fifo)

        def feed():
            with open(fifo, "wb", buffering=0) as pipe:
                for i in range(len(data)):
                    pipe.write(data[i:i + 1])
                    time.sleep(0.002)

        writer = threading.Thread(target=feed)
        writer.start()
        result = run([fifo, self.path("out.bin")])
        writer.join()
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.read("out.bin"), records([1, 40001]))


class Paths(Folder):
    """Names in any script, long paths, and names shown in messages."""

    NAMES = ("меню.rc", "菜单.bin", "μενού.rc", "📋 notes.rc", "Čeština.bin")

    def test_names_in_any_script(self):
        for source_name, output_name in zip(self.NAMES, self.NAMES[1:] + self.NAMES[:1]):
            with self.subTest(input=source_name, output=output_name):
                source = self.write(source_name, b"12\r\n7\n")
                result = run([source, self.path(output_name)])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(self.read(output_name), records([12, 7]))
                os.remove(source)

    def deep_folder(self, length):
        """A folder inside the test's folder whose full path is at least
        length characters long."""
        folder = self.dir
        while len(folder) < length:
            folder = os.path.join(folder, "каталог-" + "d" * 40)
        os.makedirs(folder)
        return folder

    def test_paths_past_260_characters(self):
        folder = self.deep_folder(290)
        source = os.path.join(folder, "input.rc")
        with open(source, "wb") as f:
            f.write(b"40001\n")
        output = os.path.join(folder, "output.bin")
        self.assertGreater(len(source), 300)
        result = run([source, output])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(output, "rb") as f:
            self.assertEqual(f.read(), records([40001]))
        # Relative names, short themselves, whose full paths are long. The
        # working folder stays short: Windows holds no longer one.
        cwd = folder
        while len(cwd) >= 200:
            cwd = os.path.dirname(cwd)
        relative = os.path.relpath(folder, cwd)
        self.assertLess(len(relative), 260)
        result = run([os.path.join(relative, "input.rc"),
                      os.path.join(relative, "relative.bin")], cwd=cwd)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(os.path.join(folder, "relative.bin"), "rb") as f:
            self.assertEqual(f.read(), records([40001]))
        # The same file under a long name is still caught.
        result = run([source, os.path.join(folder, "..", os.path.basename(folder),
                                           "input.rc")])
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"is the input file", result.stderr)

    def test_same_file_under_new_names(self):
        data = b"200 ICON\r\n"
        source = self.write("меню.rc", data)
        names = ["./меню.rc"]
        if WINDOWS:
            names += ["МЕНЮ.RC", "меню.rc.", "Меню.Rc"]
        for output in names:
            with self.subTest(output=output):
                result = run([source, output], cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, b"", same_file(output)))
                self.assertEqual(self.read("меню.rc"), data)

    def test_message_shows_the_name_as_typed(self):
        missing = self.path("нет-файла 菜单.rc")
        result = run([missing, self.path("out.bin")])
        self.assertEqual((result.returncode, result.stderr),
                         (1, failure("cannot open", missing, errno.ENOENT,
                                     ERROR_FILE_NOT_FOUND)))

    def test_control_characters_are_quoted(self):
        # One line whatever the name, and no escape sequence reaches the
        # terminal: quoted as coreutils quotes names for the shell. Each
        # case gives what follows the folder in the quoted path.
        folder = self.path("no-such-folder")
        for name, tail in (("a\nb", "a'$'\\n''b'"),
                           ("\x1b[31mred\x1b[0m.rc", "'$'\\033''[31mred'$'\\033''[0m.rc'"),
                           ("tab\there", "tab'$'\\t''here'")):
            with self.subTest(name=name):
                path = folder + "/" + name
                result = run([path, self.path("out.bin")])
                code = ERROR_INVALID_NAME if WINDOWS else errno.ENOENT
                self.assertEqual((result.returncode, result.stderr), (1, failure(
                    "cannot open", path, errno.ENOENT, code,
                    shown="'" + folder + "/" + tail)))

    def test_names_quoted_as_coreutils(self):
        # Every name here, and a few hundred made at random from the bytes
        # that matter to quoting, must paste back into a shell as itself, and
        # be shown as ls shows it. The bidirectional controls are left out:
        # ls prints them raw. So are names that hold a quote and end in an
        # escape: coreutils 9.1 puts an empty '' before them, or, when they
        # start with an escape too, leaves out its $ ('\033' for $'\033').
        self.only_native("a Windows name cannot hold bytes that are not UTF-8")
        probe = subprocess.run(["ls", "--quoting-style=shell-escape-always", "-d", "."],
                               capture_output=True, check=False)
        if probe.returncode != 0:
            self.skipTest("this ls has no --quoting-style (coreutils)")
        pieces = [b"a", b"Z", b"7", b" ", b"'", b"''", b'"', b"#", b"~", b"*", b"?", b"[",
                  b"]", b"{", b"}", b"$", b"`", b"\\", b"!", b"&", b";", b"|", b"<", b"=",
                  b"%", b"+", b",", b"-", b".", b":", b"@", b"_", b"^", b"(", b")",
                  b"\t", b"\n", b"\x1b", b"\x7f", "é".encode(), "菜".encode(),
                  "\u2028".encode(), "\ufffe".encode(), "\U0001fffe".encode(),
                  "\U0001f4cb".encode(), b"\xc2\x85", b"\xff", b"\xc0\x80", b"\xe8\x8f",
                  b"\xed\xa0\x80"]
        chosen = random.Random(20261224)
        names = [b"it's", b"a'*", b"#a'", b"a'#", b"~a'", b"a'~", b"{'", b"'", b"a'\xc3\xa9"]
        # Under valgrind each run takes a second: fewer names, same kinds.
        count = 40 if VALGRIND else 400
        names += [b"".join(chosen.choice(pieces) for _ in range(chosen.randint(1, 6)))
                  for _ in range(count)]
        names = sorted(set(names))
        folder = self.path("names")
        os.mkdir(folder)
        for name in names:
            open(os.path.join(os.fsencode(folder), name), "wb").close()
        listed = subprocess.run(
            ["ls", "--quoting-style=shell-escape-always", "-d", "-1", "-U", "--"] + names,
            cwd=folder, capture_output=True, check=True,
            env={**os.environ, "LC_ALL": "C.UTF-8"}).stdout.split(b"\n")[:-1]
        self.assertEqual(len(listed), len(names))
        empty = self.path("empty")
        os.mkdir(empty)
        prefix, suffix = b"vostrel: cannot open ", b": No such file or directory\n"
        for name, listed_form in zip(names, listed):
            with self.subTest(name=name):
                result = run([name, "out.bin"], cwd=empty)
                self.assertTrue(result.stderr.startswith(prefix) and
                                result.stderr.endswith(suffix), result.stderr)
                shown = result.stderr[len(prefix):-len(suffix)]
                pasted = subprocess.run(["bash", "-c", b"printf %s " + shown],
                                        capture_output=True, check=True).stdout
                self.assertEqual(pasted, name)
                ends_in_escape = re.search(rb"\$'(\\[0-7]{3}|\\[abtnvfr])+'$", shown)
                if b"'" in name and ends_in_escape and not name.startswith(b"'"):
                    continue
                self.assertEqual(shown, listed_form)

    def test_characters_that_do_not_show_as_themselves(self):
        # Line and paragraph separators break the line in Unicode-aware
        # terminals, bidirectional controls reorder what they show, and
        # noncharacters have no shape: each is escaped as a control is.
        for name, tail in (("a\u2028b", "a'$'\\342\\200\\250''b'"),
                           ("a\u2029b", "a'$'\\342\\200\\251''b'"),
                           ("a\u202eb.rc", "a'$'\\342\\200\\256''b.rc'"),
                           ("\u2066a\u2069", "'$'\\342\\201\\246''a'$'\\342\\201\\251'"),
                           ("a\ufdd0", "a'$'\\357\\267\\220'"),
                           ("a\uffffb", "a'$'\\357\\277\\277''b'")):
            with self.subTest(name=name):
                path = self.path(name)
                result = run([path, self.path("out.bin")])
                self.assertEqual((result.returncode, result.stderr), (1, failure(
                    "cannot open", path, errno.ENOENT, ERROR_FILE_NOT_FOUND,
                    shown="'" + self.dir + "/" + tail)))

    def test_two_file_systems_with_equal_file_numbers(self):
        # Two fresh tmpfs mounts number their first files alike; wine shows
        # both volumes with serial 0. Different files all the same.
        mounts = [self.path("first"), self.path("second")]
        try:
            for mount in mounts:
                self.mount_tmpfs(mount)
            self.convert_across(*mounts)
        finally:
            unmount(mounts)

    def convert_across(self, first, second):
        source = os.path.join(first, "in.rc")
        output = os.path.join(second, "out.bin")
        with open(source, "wb") as f:
            f.write(b"IDM_OPEN 101\r\n")
        open(output, "wb").close()
        if os.stat(source).st_ino != os.stat(output).st_ino:
            self.skipTest("the two files got different numbers; nothing to tell apart")
        result = run([source, output])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(output, "rb") as f:
            self.assertEqual(f.read(), records([101]))

    def test_a_quote_in_a_name(self):
        missing = self.path("it's.rc")
        result = run([missing, self.path("out.bin")])
        self.assertEqual(result.stderr, failure("cannot open", missing, errno.ENOENT,
                                                ERROR_FILE_NOT_FOUND,
                                                shown=f'"{missing}"'))

    def test_message_on_the_terminal(self):
        # The console shows the name in its own script.
        status, shown = run_on_terminal(["нет.rc", "out.bin"], self.dir)
        self.assertEqual(status, 1)
        self.assertIn("vostrel: cannot open 'нет.rc': ".encode(), shown)

    def test_one_named_pipe_as_input_and_output(self):
        self.only_native("wine opens a POSIX named pipe as a Windows file, and "
                         "no Windows name can be one")
        fifo = self.path("pipe")
        os.mkfifo(fifo)
        for output in (fifo, "./pipe"):
            with self.subTest(output=output):
                result = run([fifo, output], cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, b"", same_file(output)))


class WindowsFailures(Folder):
    """What a Windows user meets and a POSIX system has no like of."""

    def setUp(self):
        super().setUp()
        if not WINDOWS:
            self.skipTest("Windows only: POSIX names may hold < and |, and "
                          "POSIX files have no sharing modes")

    def test_input_held_open_by_another_program(self):
        source = self.write("in.rc", b"1\n")
        holder = subprocess.Popen(EMULATOR + [HOLD_FILE, source], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            output = self.path("out.bin")
            result = run([source, output])
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (1, b"", failure("cannot open", source, 0,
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
        self.assertEqual(run([source, output]).stderr,
                         failure("cannot create", output, 0, ERROR_ACCESS_DENIED))
        self.assertEqual(self.read("out.bin"), b"keep")

    def test_characters_windows_forbids(self):
        source = self.write("in.rc", b"1\n")
        for args, what, path in (([source, "a<b.bin"], "cannot create", "a<b.bin"),
                                 (["a|b.rc", "out.bin"], "cannot open", "a|b.rc"),
                                 ([source, 'a"b.bin'], "cannot create", 'a"b.bin')):
            with self.subTest(path=path):
                result = run(args, cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, b"", failure(what, path, 0, ERROR_INVALID_NAME)))
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.rc"])


class Usage(Folder):

    def test_usage_on_the_terminal(self):
        for args in ([], ["only-input.rc"], ["--help"]):
            with self.subTest(args=args):
                status, shown = run_on_terminal(args, self.dir)
                self.assertEqual(status, 0)
                self.assertShowsUsage(shown)
                self.assertEqual(os.listdir(self.dir), [])

    def test_usage_bypasses_redirected_standard_output(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            stdout_path = os.path.join(elsewhere, "stdout.txt")
            status, shown = run_on_terminal(["a.rc"], self.dir, stdout_path)
            self.assertEqual(status, 0)
            self.assertShowsUsage(shown)
            with open(stdout_path, "rb") as f:
                self.assertEqual(f.read(), b"")
            self.assertEqual(os.listdir(self.dir), [])

    def test_without_a_terminal_the_usage_is_lost_quietly(self):
        result = run([], cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        self.assertEqual(os.listdir(self.dir), [])


class Failures(Folder):

    def assertFails(self, result, message):
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, b"", message))

    def test_missing_input_leaves_the_output_alone(self):
        output = self.write("out.bin", b"keep me")
        missing = self.path("missing.rc")
        self.assertFails(run([missing, output]),
                         failure("cannot open", missing, errno.ENOENT,
                                 ERROR_FILE_NOT_FOUND))
        self.assertEqual(self.read("out.bin"), b"keep me")

    def test_empty_input_path(self):
        output = self.path("out.bin")
        self.assertFails(run(["", output]),
                         failure("cannot open", "", errno.ENOENT,
                                 ERROR_PATH_NOT_FOUND))
        self.assertFalse(os.path.exists(output))

    def test_output_that_cannot_be_created(self):
        source = self.write("in.rc", b"1\n")
        os.mkdir(self.path("folder"))
        for output, code in (
                (self.path("no/such/out.bin"),
                 (errno.ENOENT, ERROR_PATH_NOT_FOUND)),
                ("", (errno.ENOENT, ERROR_PATH_NOT_FOUND)),
                (self.path("folder"), (errno.EISDIR, ERROR_ACCESS_DENIED))):
            with self.subTest(output=output):
                self.assertFails(run([source, output]),
                                 failure("cannot create", output, *code))

    def test_no_permission(self):
        # Root may read and write anything, so then the program runs as nobody.
        prefix = ()
        program = None
        os.chmod(self.dir, 0o755)
        if os.geteuid() == 0:
            self.only_native("as root; wine will not run as nobody in a "
                             "prefix that root owns")
            if not shutil.which("setpriv"):
                self.skipTest("running as root without setpriv")
            prefix = ("setpriv", "--reuid=65534", "--regid=65534",
                      "--clear-groups")
            # The build may sit where nobody cannot go (a clone in /root), so
            # nobody runs a copy from this test's own folder.
            program = self.path("vostrel")
            shutil.copy(PROGRAM, program)
            reachable = subprocess.run(
                prefix + ("sh", "-c", 'test -r "$1" && test -x "$1"', "sh", program),
                check=False)
            if reachable.returncode != 0:
                self.skipTest(f"nobody cannot reach {self.dir}: set TMPDIR "
                              "to a folder that others may enter")
        source = self.write("in.rc", b"1\n")
        os.chmod(source, 0)
        output = self.path("out.bin")
        self.assertFails(run([source, output], prefix=prefix, program=program),
                         failure("cannot open", source, errno.EACCES,
                                 ERROR_ACCESS_DENIED))
        self.assertFalse(os.path.exists(output))
        os.chmod(source, 0o644)
        os.mkdir(self.path("locked"), 0o555)
        output = self.path("locked/out.bin")
        self.assertFails(run([source, output], prefix=prefix, program=program),
                         failure("cannot create", output, errno.EACCES,
                                 ERROR_ACCESS_DENIED))

    def test_folder_as_input(self):
        folder = self.path("folder")
        os.mkdir(folder)
        output = self.path("out.bin")
        result = run([folder, output])
        if WINDOWS:
            # Windows will not open a folder as a file at all.
            self.assertFails(result, failure("cannot open", folder, 0,
                                             ERROR_ACCESS_DENIED))
            self.assertFalse(os.path.exists(output))
        else:
            # POSIX opens it, and the first read fails.
            self.assertFails(result, failure("cannot read", folder,
                                             errno.EISDIR, 0))
            self.assertEqual(self.read("out.bin"), b"")

    def test_same_file_under_any_name_survives(self):
        self.refuses_every_name_of_one_file(self.dir)

    def test_same_file_on_a_volume_without_a_serial(self):
        # Wine gives serial 0 to a tmpfs mount, where its other checks stand
        # in: they too must know one file under every name.
        mount = self.path("mount")
        try:
            self.mount_tmpfs(mount)
            self.refuses_every_name_of_one_file(mount)
        finally:
            unmount([mount])

    def refuses_every_name_of_one_file(self, folder):
        data = b"200 ICON\r\n201 ICON\r\n"
        source = os.path.join(folder, "menu.rc")
        with open(source, "wb") as f:
            f.write(data)
        os.link(source, os.path.join(folder, "hard.rc"))
        os.symlink("menu.rc", os.path.join(folder, "soft.rc"))
        names = [(source, None), ("./menu.rc", folder),
                 (os.path.join(folder, "hard.rc"), None), (os.path.join(folder, "soft.rc"), None)]
        if WINDOWS:
            # Windows names are blind to case, to trailing dots and blanks,
            # and take detours and the \\?\ form of a full path.
            os.mkdir(os.path.join(folder, "sub"))
            full = "Z:" + source.replace("/", "\\")
            names += [("MENU.RC", folder), ("menu.rc.", folder), ("menu.rc .", folder),
                      ("menu.rc ", folder), ("sub\\..\\menu.rc", folder),
                      ("\\\\?\\" + full, None)]
        for output, cwd in names:
            with self.subTest(output=output):
                self.assertFails(run([source, output], cwd=cwd),
                                 same_file(output))
                with open(source, "rb") as f:
                    self.assertEqual(f.read(), data)

    def test_write_failure_stops_and_keeps_what_was_written(self):
        values = range(100000)
        source = self.write("in.rc", b"".join(b"%d\n" % v for v in values))
        output = self.path("out.bin")
        limit = 100000

        def limit_file_size():
            # Past the limit a write then fails with EFBIG instead of a signal.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        if WINDOWS:
            # The limit is inherited by a wine server started by this run;
            # start one first without it.
            subprocess.run(["wineserver", "-p3"], capture_output=True,
                           check=False)
        # Wine turns EFBIG into a general failure.
        self.assertFails(run([source, output], preexec_fn=limit_file_size),
                         failure("cannot write", output, errno.EFBIG,
                                 ERROR_GEN_FAILURE))
        written = self.read("out.bin")
        self.assertGreater(len(written), 0)
        self.assertLessEqual(len(written), limit)
        self.assertEqual(written, records(values)[:len(written)])

    def test_full_disk(self):
        for lines in (1, 100000):
            with self.subTest(lines=lines):
                source = self.write("in.rc", b"12\n" * lines)
                self.assertFails(run([source, "/dev/full"]),
                                 failure("cannot write", "/dev/full",
                                         errno.ENOSPC, ERROR_DISK_FULL))


class Outputs(Folder):

    LABELS = ("scan",)

    def test_standard_output_into_a_pipe(self):
        self.only_native("Windows has no /dev/stdout, and wine's server, which "
                         "opens files by name, would find its own there")
        source = self.write("in.rc", b"1\n2\n")
        result = run([source, "/dev/stdout"])
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, records([1, 2]), b""))

    def test_null_device(self):
        source = self.write("in.rc", b"1\n2\n")
        result = run([source, "NUL" if WINDOWS else "/dev/null"], cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.rc"])

    def test_input_from_a_named_pipe(self):
        fifo = self.path("pipe")
        os.mkfifo(fifo)
        writer = subprocess.Popen(["sh", "-c", 'printf "5\\r\\n6" > "$1"',
                                   "sh", fifo])
        result = run([fifo, self.path("out.bin")])
        writer.wait(timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.read("out.bin"), records([5, 6]))


class Faults(Folder):
    """Reads and writes made to go wrong by a preloaded library."""

    LABELS = ("scan",)

    def setUp(self):
        super().setUp()
        if not FAULT_LIBRARY:
            self.skipTest("no fault library: it preloads into Linux programs "
                          "only")

    def run_with_fault(self, args, path, call, **plan):
        env = dict(os.environ, LD_PRELOAD=FAULT_LIBRARY,
                   VOSTREL_FAULT_FILE=os.path.realpath(path),
                   VOSTREL_FAULT_CALL=call)
        env.update({f"VOSTREL_FAULT_{k.upper()}": str(v)
                    for k, v in plan.items()})
        return run(args, env=env)

    def lines(self, count):
        return b"".join(b"ID %d\r\n" % i for i in range(count))

    def test_read_failure_keeps_the_records_before_it(self):
        data = self.lines(60000)  # over five blocks
        source = self.write("in.rc", data)
        output = self.path("out.bin")
        result = self.run_with_fault([source, output], source, "read",
                                     nth=3, errno="EIO")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, b"", failure("cannot read", source, errno.EIO, 0)))
        # Two blocks arrived: every line that ended in them gave its record,
        # and the line cut by the failed read gave none.
        whole = data[:2 * BLOCK]
        expected = model_values(whole[:whole.rindex(b"\n") + 1])
        self.assertGreater(len(expected), 0)
        self.assertEqual(self.read("out.bin"), records(expected))

    def test_write_failure_keeps_the_blocks_before_it(self):
        source = self.write("in.rc", self.lines(60000))
        output = self.path("out.bin")
        for error, code in (("ENOSPC", errno.ENOSPC), ("EIO", errno.EIO)):
            with self.subTest(error=error):
                result = self.run_with_fault([source, output], output,
                                             "write", nth=2, errno=error)
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr),
                    (1, b"", failure("cannot write", output, code, 0)))
                # The first block went out whole; the failed one and all
                # after it did not.
                self.assertEqual(self.read("out.bin"),
                                 records(range(60000))[:BLOCK])

    def test_failure_of_the_last_write_at_close(self):
        source = self.write("in.rc", self.lines(100))
        output = self.path("out.bin")
        result = self.run_with_fault([source, output], output, "write",
                                     nth=1, errno="ENOSPC")
        self.assertEqual((result.returncode, result.stderr),
                         (1, failure("cannot write", output, errno.ENOSPC, 0)))
        self.assertEqual(self.read("out.bin"), b"")

    def test_short_and_interrupted_calls_change_nothing(self):
        data = self.lines(30000) + b"x" * 700 + b"7\r" + b"\r\n" * 3 + b"1\x1a2"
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


class Streaming(Folder):

    LABELS = ("long",)

    def test_more_than_4_gib_through_a_named_pipe(self):
        self.only_native("reading gigabytes through wine's pipes takes far "
                         "too long")
        if VALGRIND:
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
                [GNU_TIME, "-f", "%M", "-o", report] + command(args),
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


def groups():
    return [c for c in Folder.__subclasses__()
            if any(n.startswith("test_") for n in dir(c))]


def main():
    global PROGRAM, CORPUS, EMULATOR, WINDOWS, VALGRIND, FAULT_LIBRARY, USAGE, HOLD_FILE
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--list-groups", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("--corpus")
    parser.add_argument("--version")
    parser.add_argument("--emulator")
    parser.add_argument("--valgrind")
    parser.add_argument("--fault-library")
    parser.add_argument("--hold-file")
    options, rest = parser.parse_known_args()
    if options.list_groups:
        for group in groups():
            print(" ".join((group.__name__,) + group.LABELS))
        return
    if not (options.program and options.corpus and options.version):
        parser.error("--program, --corpus and --version are needed")
    PROGRAM = os.path.abspath(options.program)
    CORPUS = options.corpus
    USAGE = usage_text(options.version)
    FAULT_LIBRARY = os.path.abspath(options.fault_library) if options.fault_library else ""
    HOLD_FILE = os.path.abspath(options.hold_file) if options.hold_file else ""
    EMULATOR = [options.emulator] if options.emulator else []
    if options.valgrind:
        VALGRIND = shutil.which(options.valgrind) or ""
        if not VALGRIND:
            sys.exit(f"blackbox.py: {options.valgrind} is not installed, so the "
                     "memory check cannot run (apt-get install valgrind)")
        # Any error the memory checker finds fails the run with status 99.
        EMULATOR = [VALGRIND, "-q", "--error-exitcode=99", "--leak-check=full",
                    "--errors-for-leak-kinds=definite,indirect"]
    WINDOWS = PROGRAM.lower().endswith(".exe")
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()

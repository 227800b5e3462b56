"""Paths: names in any script, long paths, and names shown in messages."""

import errno
import os
import random
import re
import subprocess

from .harness import (ERROR_FILE_NOT_FOUND, ERROR_INVALID_NAME, Folder, in_single_quotes,
                      unmount)
from .model import records


class Paths(Folder):
    """Names in any script, long paths, and names shown in messages."""

    NAMES = ("меню.rc", "菜单.bin", "μενού.rc", "📋 notes.rc", "Čeština.bin")

    def test_names_in_any_script(self):
        for source_name, output_name in zip(self.NAMES, self.NAMES[1:] + self.NAMES[:1]):
            with self.subTest(input=source_name, output=output_name):
                source = self.write(source_name, b"12\r\n7\n")
                result = self.program.run([source, self.path(output_name)])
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
        result = self.program.run([source, output])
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
        result = self.program.run([os.path.join(relative, "input.rc"),
                      os.path.join(relative, "relative.bin")], cwd=cwd)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(os.path.join(folder, "relative.bin"), "rb") as f:
            self.assertEqual(f.read(), records([40001]))
        # The same file under a long name is still caught.
        result = self.program.run([source, os.path.join(folder, "..", os.path.basename(folder),
                                           "input.rc")])
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"is the input file", result.stderr)

    def test_same_file_under_new_names(self):
        data = b"200 ICON\r\n"
        source = self.write("меню.rc", data)
        names = ["./меню.rc"]
        if self.program.windows:
            names += ["МЕНЮ.RC", "меню.rc.", "Меню.Rc"]
        for output in names:
            with self.subTest(output=output):
                result = self.program.run([source, output], cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, b"", self.program.same_file(output)))
                self.assertEqual(self.read("меню.rc"), data)

    def test_message_shows_the_name_as_typed(self):
        missing = self.path("нет-файла 菜单.rc")
        result = self.program.run([missing, self.path("out.bin")])
        self.assertEqual((result.returncode, result.stderr),
                         (1, self.program.failure("cannot open", missing, errno.ENOENT,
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
                result = self.program.run([path, self.path("out.bin")])
                code = ERROR_INVALID_NAME if self.program.windows else errno.ENOENT
                self.assertEqual((result.returncode, result.stderr), (1, self.program.failure(
                    "cannot open", path, errno.ENOENT, code,
                    shown="'" + in_single_quotes(folder) + "/" + tail)))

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
        count = 40 if self.program.valgrind else 400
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
                result = self.program.run([name, "out.bin"], cwd=empty)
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
                result = self.program.run([path, self.path("out.bin")])
                self.assertEqual((result.returncode, result.stderr), (1, self.program.failure(
                    "cannot open", path, errno.ENOENT, ERROR_FILE_NOT_FOUND,
                    shown="'" + in_single_quotes(self.dir) + "/" + tail)))

    def test_two_file_systems_with_equal_file_numbers(self):
        # Two fresh tmpfs mounts number their first files alike: different
        # files, which the device numbers tell apart. Wine shows both
        # volumes with serial 0, where equal numbers count as one file: the
        # Windows program refuses the run and touches neither, since taking
        # one file for two would empty the input.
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
        result = self.program.run([source, output])
        if self.program.windows:
            self.assertEqual((result.returncode, result.stderr),
                             (1, self.program.same_file(output)))
            expected = b""
        else:
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            expected = records([101])
        with open(output, "rb") as f:
            self.assertEqual(f.read(), expected)
        with open(source, "rb") as f:
            self.assertEqual(f.read(), b"IDM_OPEN 101\r\n")

    def test_a_quote_in_a_name(self):
        # Named from its own folder: the quote must be the only special
        # character, and the folder's path may hold others (a blank).
        missing = "it's.rc"
        result = self.program.run([missing, "out.bin"], cwd=self.dir)
        self.assertEqual(result.stderr, self.program.failure("cannot open", missing, errno.ENOENT,
                                                ERROR_FILE_NOT_FOUND,
                                                shown=f'"{missing}"'))

    def test_message_on_the_terminal(self):
        # The console shows the name in its own script.
        status, shown = self.program.run_on_terminal(["нет.rc", "out.bin"], self.dir)
        self.assertEqual(status, 1)
        self.assertIn("vostrel: cannot open 'нет.rc': ".encode(), shown)

    def test_one_named_pipe_as_input_and_output(self):
        self.only_native("wine opens a POSIX named pipe as a Windows file, and "
                         "no Windows name can be one")
        fifo = self.path("pipe")
        os.mkfifo(fifo)
        for output in (fifo, "./pipe"):
            with self.subTest(output=output):
                result = self.program.run([fifo, output], cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, b"", self.program.same_file(output)))

"""Failures: what cannot be read, created or written, and the messages."""

import errno
import os
import resource
import shutil
import signal
import subprocess
import threading

from .harness import (ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ERROR_FILE_NOT_FOUND,
                      ERROR_GEN_FAILURE, ERROR_PATH_NOT_FOUND, Folder, unmount)
from .model import records


class Appender(threading.Thread):
    """Appends chunk to path, as fast as it can and up to limit bytes, while
    the with block runs; count is how many chunks went in."""

    def __init__(self, path, chunk, limit):
        super().__init__()
        self.path, self.chunk, self.limit = path, chunk, limit
        self.count = 0
        self.started_writing = threading.Event()
        self.done = threading.Event()

    def run(self):
        fd = os.open(self.path, os.O_WRONLY | os.O_APPEND)
        try:
            while not self.done.is_set() and (self.count + 1) * len(self.chunk) <= self.limit:
                self.count += os.write(fd, self.chunk) == len(self.chunk)
                self.started_writing.set()
        finally:
            self.started_writing.set()
            os.close(fd)

    def __enter__(self):
        self.start()
        self.started_writing.wait()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.join()


class Failures(Folder):

    def assertFails(self, result, message):
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, b"", message))

    def test_missing_input_leaves_the_output_alone(self):
        output = self.write("out.bin", b"keep me")
        missing = self.path("missing.rc")
        self.assertFails(self.program.run([missing, output]),
                         self.program.failure("cannot open", missing, errno.ENOENT,
                                 ERROR_FILE_NOT_FOUND))
        self.assertEqual(self.read("out.bin"), b"keep me")

    def test_empty_input_path(self):
        output = self.path("out.bin")
        self.assertFails(self.program.run(["", output]),
                         self.program.failure("cannot open", "", errno.ENOENT,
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
                self.assertFails(self.program.run([source, output]),
                                 self.program.failure("cannot create", output, *code))

    def test_no_permission(self):
        # Root may read and write anything, so then the program runs without
        # the capabilities that let it: still root, so the test's folder,
        # under the build folder, need not be one that others may enter.
        prefix = ()
        if os.geteuid() == 0:
            self.only_native("as root; the wine server, which opens the files, "
                             "keeps root's capabilities")
            if not shutil.which("setpriv"):
                self.skipTest("running as root without setpriv")
            dropped = "-dac_override,-dac_read_search"
            prefix = ("setpriv", f"--inh-caps={dropped}", f"--bounding-set={dropped}")
        source = self.write("in.rc", b"1\n")
        os.chmod(source, 0)
        output = self.path("out.bin")
        self.assertFails(self.program.run([source, output], prefix=prefix),
                         self.program.failure("cannot open", source, errno.EACCES,
                                 ERROR_ACCESS_DENIED))
        self.assertFalse(os.path.exists(output))
        os.chmod(source, 0o644)
        os.mkdir(self.path("locked"), 0o555)
        output = self.path("locked/out.bin")
        self.assertFails(self.program.run([source, output], prefix=prefix),
                         self.program.failure("cannot create", output, errno.EACCES,
                                 ERROR_ACCESS_DENIED))

    def test_folder_as_input_leaves_the_output_alone(self):
        # Refused when it is opened, before the output is made or emptied:
        # Windows will not open a folder as a file at all, and POSIX, which
        # would, must not get as far as its first read.
        folder = self.path("folder")
        os.mkdir(folder)
        for existed in (False, True):
            with self.subTest(existed=existed):
                output = self.path("out.bin")
                if existed:
                    self.write("out.bin", b"precious\n")
                self.assertFails(self.program.run([folder, output]),
                                 self.program.failure("cannot open", folder, errno.EISDIR,
                                                      ERROR_ACCESS_DENIED))
                if existed:
                    self.assertEqual(self.read("out.bin"), b"precious\n")
                else:
                    self.assertFalse(os.path.exists(output))

    def test_same_file_under_any_name_survives(self):
        self.refuses_every_name_of_one_file(self.dir)

    def test_same_file_on_a_volume_without_a_serial(self):
        # Wine gives serial 0 to a tmpfs mount, where the file numbers alone
        # must know one file under every name.
        mount = self.path("mount")
        try:
            self.mount_tmpfs(mount)
            self.refuses_every_name_of_one_file(mount)
        finally:
            unmount([mount])

    def test_same_file_while_another_program_appends_to_it(self):
        # What one file shows besides its numbers (its times, its size)
        # changes between two looks while another program writes to it; on a
        # volume without a serial, as wine makes a tmpfs mount, the numbers
        # alone must tell it is the input. Each name runs a few times: the
        # appends must fall between the two looks to matter.
        mount = self.path("mount")
        try:
            self.mount_tmpfs(mount, size="64m")
            data = b"IDM_OPEN 101\r\n"
            source = os.path.join(mount, "menu.rc")
            for output in (source, os.path.join(mount, "hard.rc")) * 3:
                with self.subTest(output=output):
                    # Rewritten in place, so that the link stays the same file.
                    with open(source, "wb") as f:
                        f.write(data)
                    if not os.path.exists(output):
                        os.link(source, output)
                    with Appender(source, b"7\n", limit=16 << 20) as appender:
                        result = self.program.run([source, output])
                    self.assertFails(result, self.program.same_file(output))
                    with open(source, "rb") as f:
                        self.assertEqual(f.read(), data + b"7\n" * appender.count)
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
        if self.program.windows:
            # Windows names are blind to case, to trailing dots and blanks,
            # and take detours and the \\?\ form of a full path.
            os.mkdir(os.path.join(folder, "sub"))
            full = "Z:" + source.replace("/", "\\")
            names += [("MENU.RC", folder), ("menu.rc.", folder), ("menu.rc .", folder),
                      ("menu.rc ", folder), ("sub\\..\\menu.rc", folder),
                      ("\\\\?\\" + full, None)]
        for output, cwd in names:
            with self.subTest(output=output):
                self.assertFails(self.program.run([source, output], cwd=cwd),
                                 self.program.same_file(output))
                with open(source, "rb") as f:
                    self.assertEqual(f.read(), data)

    def test_write_failure_part_way_removes_the_number_file(self):
        values = range(100000)
        source = self.write("in.rc", b"".join(b"%d\n" % v for v in values))
        output = self.write("out.bin", b"an older number file")
        limit = 100000

        def limit_file_size():
            # Past the limit a write then fails with EFBIG instead of a signal.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        if self.program.windows:
            # The limit is inherited by a wine server started by this run;
            # start one first without it.
            subprocess.run([self.program.wineserver, "-p3"], capture_output=True,
                           check=False)
        # Wine turns EFBIG into a general failure.
        self.assertFails(self.program.run([source, output], preexec_fn=limit_file_size),
                         self.program.failure("cannot write", output, errno.EFBIG,
                                 ERROR_GEN_FAILURE))
        self.assertFalse(os.path.exists(output))

    def test_full_file_system_part_way_removes_the_number_file(self):
        # A real file system that fills up after some blocks went out, which
        # reaches the Windows program under wine too.
        mount = self.path("mount")
        try:
            self.mount_tmpfs(mount, size="64k")
            source = self.write("in.rc", b"12\n" * 100000)
            output = os.path.join(mount, "out.bin")
            self.assertFails(self.program.run([source, output]),
                             self.program.failure("cannot write", output, errno.ENOSPC,
                                                  ERROR_DISK_FULL))
            self.assertEqual(os.listdir(mount), [])
        finally:
            unmount([mount])

    def test_full_disk(self):
        for lines in (1, 100000):
            with self.subTest(lines=lines):
                source = self.write("in.rc", b"12\n" * lines)
                self.assertFails(self.program.run([source, "/dev/full"]),
                                 self.program.failure("cannot write", "/dev/full",
                                         errno.ENOSPC, ERROR_DISK_FULL))

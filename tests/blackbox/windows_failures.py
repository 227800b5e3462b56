"""WindowsFailures: what a Windows user meets and a POSIX system has no like of."""

import os
import subprocess
import uuid

from .harness import (ERROR_ACCESS_DENIED, ERROR_INVALID_NAME, ERROR_SHARING_VIOLATION,
                      TIMEOUT, Folder)
from .model import model_values, records


class WindowsFailures(Folder):
    """What a Windows user meets and a POSIX system has no like of."""

    def setUp(self):
        super().setUp()
        if not self.program.windows:
            self.skipTest("Windows only: POSIX names may hold < and |, and "
                          "POSIX files have no sharing modes")

    def test_input_held_open_by_another_program(self):
        source = self.write("in.rc", b"1\n")
        holder = subprocess.Popen(self.program.emulated([self.helper("hold_file"), source]), stdin=subprocess.PIPE,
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

    def start_pipe_server(self, *args):
        """tests/pipe_server.cpp on a pipe of this test's own; returns the
        server, once it says its pipe takes clients, and the pipe's path."""
        name = f"vostrel-test-{uuid.uuid4().hex}"
        server = subprocess.Popen(
            self.program.emulated([self.helper("pipe_server"), args[0], name, *args[1:]]),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(self.stop_server, server)
        self.assertEqual(server.stdout.readline().strip(), b"ready")
        return server, "\\\\.\\pipe\\" + name

    @staticmethod
    def stop_server(server):
        """Ends a server that a failed case left waiting for its client."""
        server.stdin.close()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait(timeout=TIMEOUT)
        server.stdout.close()

    def test_named_pipe_as_the_output(self):
        # Each open of a pipe's name is a connection: one server takes a
        # single client at a time and turns away a second ("Pipe busy"),
        # another takes any number. Both must see one connection, with
        # every record.
        source = self.write("in.rc", b"IDM_OPEN 101\r\n7\n4294967295\n")
        for instances in ("single", "multi"):
            with self.subTest(instances=instances):
                server, pipe = self.start_pipe_server("take", instances)
                result = self.program.run([source, pipe])
                server.stdin.close()
                report = server.stdout.read().decode().split()
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, b"", b""))
                self.assertEqual(report, ["connections", "1",
                                          records([101, 7, 4294967295]).hex()])
                self.assertEqual(server.wait(timeout=TIMEOUT), 0)

    def test_input_pipe_that_its_server_disconnects(self):
        # The documented end of a server: FlushFileBuffers, which waits until
        # every byte was read, then DisconnectNamedPipe. The reader then
        # learns that the pipe is not connected, which is the input's end.
        for data in (b"1\n22\r\n333", b"", b"12\n" * 100000,
                     b"5\n\x1a6\n"):
            with self.subTest(size=len(data)):
                served = self.write("served.rc", data)
                server, pipe = self.start_pipe_server("give", served)
                output = self.path("out.bin")
                result = self.program.run([pipe, output])
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, b"", b""))
                self.assertEqual(self.read("out.bin"), records(model_values(data)))
                self.assertEqual(server.stdout.read().strip(), b"served")
                self.assertEqual(server.wait(timeout=TIMEOUT), 0)

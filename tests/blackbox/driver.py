"""The command line: what the build passes, and the groups it runs."""

import argparse
import os
import shutil
import sys
import tempfile
import unittest

from . import harness
from .conversion import Conversion
from .corpus import Corpus
from .utf16 import Utf16
from .paths import Paths
from .windows_failures import WindowsFailures
from .usage import Usage
from .failures import Failures
from .outputs import Outputs
from .faults import Faults
from .streaming import Streaming
from .interrupts import Interrupts

# Each is one CTest test, blackbox.NAME, in this order.
GROUPS = (Conversion, Corpus, Utf16, Paths, WindowsFailures, Usage, Failures,
          Outputs, Faults, Streaming, Interrupts)


def block_size(text):
    size = int(text)
    if size < 512 or size % 4:
        raise argparse.ArgumentTypeError("a block is a multiple of 4 bytes, 512 or more")
    return size


def main():
    from . import __doc__ as doc
    parser = argparse.ArgumentParser(
        prog="blackbox", description=doc,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list-groups", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("--corpus")
    parser.add_argument("--version")
    parser.add_argument("--block-size", type=block_size, default=65536,
                        help="the build's VOSTREL_IO_BLOCK_SIZE (default 65536)")
    # One word of the emulator's command line each, in order; the --emulator=WORD
    # form takes words that start with a dash too.
    parser.add_argument("--emulator", action="append", default=[], metavar="WORD")
    parser.add_argument("--valgrind")
    parser.add_argument("--fault-library")
    parser.add_argument("--hold-file")
    parser.add_argument("--pipe-server")
    parser.add_argument("--start-hidden")
    parser.add_argument("--close-hook")
    parser.add_argument("--inject-hook")
    parser.add_argument("--one-copy", metavar="NAME",
                        help="the program runs that copy of the core alone, and answers "
                             "status 77 on a CPU that cannot run it")
    options, rest = parser.parse_known_args()
    if options.list_groups:
        for group in GROUPS:
            print(" ".join((group.__name__,) + group.LABELS))
        return
    if not (options.program and options.corpus and options.version):
        parser.error("--program, --corpus and --version are needed")
    # A tool that is not installed makes the group skip (status 77, which
    # CTest counts as skipped) and says which, whether it was missing when
    # the build was configured or went since.
    valgrind = ""
    if options.valgrind:
        valgrind = shutil.which(options.valgrind) or ""
        if not valgrind:
            skip(f"{options.valgrind} is not installed, so the memory check cannot "
                 "run (apt-get install valgrind)")
    if options.emulator and not shutil.which(options.emulator[0]):
        skip(f"the emulator {options.emulator[0]} is not installed, so the program "
             "cannot run here")
    harness.Folder.program = harness.ProgramUnderTest(
        path=os.path.abspath(options.program),
        corpus=options.corpus,
        version=options.version,
        block_size=options.block_size,
        emulator=options.emulator,
        valgrind=valgrind,
        fault_library=os.path.abspath(options.fault_library) if options.fault_library else "",
        helpers={name: os.path.abspath(path) for name, path in
                 (("hold_file", options.hold_file), ("pipe_server", options.pipe_server),
                  ("start_hidden", options.start_hidden), ("close_hook", options.close_hook),
                  ("inject_hook", options.inject_hook)) if path})
    if harness.Folder.program.windows:
        keep_temporary_folder_from_wine()
    if options.one_copy:
        skip_unless_the_copy_runs(harness.Folder.program)
    unittest.main(module=sys.modules[__name__], argv=["blackbox", "-v"] + rest)


def keep_temporary_folder_from_wine():
    """The cases' folders stay where TMPDIR says (under the build folder),
    but the programs they run do not see it: Debian 13's wine crashes
    whenever TMPDIR is set. wine keeps its own temporary files in its
    prefix."""
    if "TMPDIR" in os.environ:
        tempfile.tempdir = os.environ.pop("TMPDIR")


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(77)


def skip_unless_the_copy_runs(program):
    """Ends the run with status 77 (CTest: skipped), and the program's reason,
    when this CPU cannot run the one copy that the program is built with."""
    result = program.run([])
    if result.returncode == 77:
        print(result.stdout.decode(errors="replace").strip())
        sys.exit(77)

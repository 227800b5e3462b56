"""Black-box tests: run the built vostrel on real files and compare the exact
bytes it writes, its exit status and its messages.

    python3 tests/blackbox --program PATH --corpus DIR --version VERSION
        [--block-size BYTES] [--emulator=WORD ...] [--valgrind NAME]
        [--fault-library PATH] [--hold-file PATH] [--pipe-server PATH]
        [--start-hidden PATH] [--close-hook PATH] [--inject-hook PATH]
        [unittest arguments...]
    python3 tests/blackbox --list-groups

The same cases run against the Windows program (vostrel.exe) through wine,
and against a cross-built program through its emulator; the few that cannot
hold there skip themselves and say why. The project's own resource scripts in
tests/fixtures are always used; the corpus folder adds more when it exists.
--list-groups prints each group of cases with its labels (scan: the group
reaches the reader and the converter; long: it takes a while), which is how
the build finds them all.

harness.py holds the program under test and the base of every group, model.py
the plain model of characters, values and records, and each group has a
module of its own.
"""

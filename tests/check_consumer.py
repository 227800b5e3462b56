#!/usr/bin/env python3
"""Builds tests/consumer, a project that uses an installed vostrel through
find_package(vostrel) and vostrel_add_number_file(), and checks what its
users count on: exact number files after the first build; nothing converted
on a second; only an edited script's file redone; every file redone once the
program is newer; a prefix whose program does not run on this machine passed
over, and named when it is the only one; a script that neither exists nor
is made by a rule named, with the call, when the project is configured; and,
with the project's MinGW or
aarch64 toolchain, a cross build that runs the build machine's program,
never the emulator.
Whether a file was redone is judged by its time stamp, not by the log."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CONSUMER = os.path.join(HERE, "consumer")


def records(values):
    return b"".join(v.to_bytes(4, "little") for v in values)


# The consumer's scripts and the values worked out by hand from them.
EXPECTED = {
    "menu": records([101, 102, 103]),
    "dialog": records([70020080]),
    "strings": records([4000, 40012]),
    # Made by a rule of the project (from scripts/toolbar.rc.in).
    "toolbar": records([3001615, 301]),
}
# The edit made to strings.rc, and its file after it.
EDIT = b'  4002, "Saved 3"\n'
EDITED = records([4000, 40012, 40023])

# What an ELF file for another CPU looks like to this one: a header and no
# more, which no kernel runs.
FOREIGN_PROGRAM = b"\x7fELF\x02\x01\x01" + bytes(9) + b"\x02\x00\xb7\x00" + bytes(44)



def only_prefix_path():
    """Arguments that make find_package look in CMAKE_PREFIX_PATH alone, not
    in the system's prefixes, where a vostrel may be installed; the build
    tool and the compiler, which are found there too, are named outright."""
    return ["-DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF",
            "-DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF",
            f"-DCMAKE_MAKE_PROGRAM={shutil.which('ninja')}",
            f"-DCMAKE_C_COMPILER={shutil.which('cc')}"]


class Failure(Exception):
    pass


def run(command, **kwargs):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, check=False, **kwargs)
    if result.returncode != 0:
        raise Failure(f"{' '.join(command)} failed with status {result.returncode}:\n"
                      f"{result.stdout}{result.stderr}")
    return result


def tick():
    """Lets the file system's clock, which moves in steps of a few
    milliseconds, pass between a build and a change, so that file times tell
    them apart."""
    time.sleep(0.05)


def number_files(build):
    with open(os.path.join(build, "number_files.txt")) as f:
        return dict(line.split(" ", 1) for line in f.read().splitlines())


def times(files):
    return {name: os.stat(path).st_mtime_ns for name, path in files.items()}


class Consumer:
    """One copy of the consumer project, configured and built one way."""

    def __init__(self, work, name, cmake, configure_args, build_args=()):
        self.source = os.path.join(work, name, "source")
        self.build = os.path.join(work, name, "build")
        shutil.copytree(CONSUMER, self.source)
        self.cmake = cmake
        self.configure_args = list(configure_args)
        self.build_args = list(build_args)
        self.name = name

    def configure(self, env=None):
        return run([self.cmake, "-S", self.source, "-B", self.build] + self.configure_args,
                   env=env)

    def make(self, env=None):
        run([self.cmake, "--build", self.build] + self.build_args, env=env)
        files = number_files(self.build)
        return files, times(files)

    def check(self, condition, what):
        if not condition:
            raise Failure(f"{self.name}: {what}")

    def check_values(self, files, expected):
        for name, data in expected.items():
            path = files[name]
            self.check(os.path.exists(path), f"no number file {path}")
            with open(path, "rb") as f:
                got = f.read()
            self.check(got == data, f"{name}: {got.hex()} is not {data.hex()}")


def check_rules(consumer, program):
    """The first build's files, then a build with nothing changed, an edited
    script, and a newer program."""
    consumer.configure()
    files, first = consumer.make()
    consumer.check_values(files, EXPECTED)
    with open(os.path.join(consumer.build, "program.txt")) as f:
        used = f.read().strip()
    consumer.check(os.path.realpath(used) == os.path.realpath(program),
                   f"vostrel::vostrel is {used}, not {program}")

    tick()
    _, again = consumer.make()
    consumer.check(again == first, "a build with nothing changed converted again")

    tick()
    with open(os.path.join(consumer.source, "strings", "strings.rc"), "ab") as f:
        f.write(EDIT)
    _, edited = consumer.make()
    consumer.check(edited["strings"] != again["strings"], "the edited script's file was not redone")
    consumer.check({k: v for k, v in edited.items() if k != "strings"} ==
                   {k: v for k, v in again.items() if k != "strings"},
                   "an edit of one script redid other files")
    consumer.check_values(files, dict(EXPECTED, strings=EDITED))

    # A newer program, as an upgrade leaves it.
    tick()
    os.utime(program)
    _, upgraded = consumer.make()
    for name in upgraded:
        consumer.check(upgraded[name] != edited[name], f"{name} was not redone for a newer program")
    print(f"{consumer.name}: number files exact; nothing redone without a change; "
          "an edit redoes its own file; a newer program redoes all")


def make_decoy(work, prefix):
    """A prefix with the same package files whose program this machine
    cannot run, as another CPU's install in a cross prefix."""
    decoy = os.path.join(work, "other cpu")
    shutil.copytree(os.path.join(prefix, "share"), os.path.join(decoy, "share"))
    os.makedirs(os.path.join(decoy, "bin"))
    program = os.path.join(decoy, "bin", "vostrel")
    with open(program, "wb") as f:
        f.write(FOREIGN_PROGRAM)
    os.chmod(program, 0o755)
    return decoy


def check_passed_over(work, cmake, decoy):
    # Only the decoy: not the system's prefixes, where a vostrel may be.
    alone = Consumer(work, "decoy-alone", cmake,
                     ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", f"-DCMAKE_PREFIX_PATH={decoy}"]
                     + only_prefix_path())
    result = subprocess.run([cmake, "-S", alone.source, "-B", alone.build] + alone.configure_args,
                            capture_output=True, text=True, errors="replace", check=False)
    shown = result.stdout + result.stderr
    if result.returncode == 0 or "does not run on this machine" not in " ".join(shown.split()):
        raise Failure("a prefix whose program cannot run here was taken, or not named:\n" + shown)
    print("a prefix whose program does not run here is refused, saying so")


def check_missing_script(work, cmake, prefix):
    """A script that is not there and that no rule makes stops the configure
    step with a message naming the call and the script, not CMake's own
    "Cannot find source file", which names neither."""
    consumer = Consumer(work, "missing-script", cmake,
                        ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DCONSUMER_MISSING_SCRIPT=ON",
                         f"-DCMAKE_PREFIX_PATH={prefix}"] + only_prefix_path())
    result = subprocess.run([cmake, "-S", consumer.source, "-B", consumer.build]
                            + consumer.configure_args, capture_output=True, text=True,
                            errors="replace", check=False)
    shown = " ".join((result.stdout + result.stderr).split())
    wanted = (f"vostrel_add_number_file(menu_app) in {consumer.source}/CMakeLists.txt: "
              f"INPUT 'scripts/missing.rc' does not exist "
              f"({consumer.source}/scripts/missing.rc), and no rule of this build makes it")
    if result.returncode == 0 or wanted not in shown or "Cannot find source" in shown:
        raise Failure(f"a missing script was not named with its call; wanted:\n  {wanted}\n"
                      f"configure ended with status {result.returncode}:\n{shown}")
    print("a missing script that no rule makes is named with its call; "
          "one that a rule makes later is converted")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--install-from", metavar="BUILD",
                       help="install this build folder into a prefix, then move the prefix")
    where.add_argument("--prefix", help="use vostrel as installed in this prefix (such as /usr)")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--generator", action="append", default=[])
    parser.add_argument("--zip", help="the Windows .zip, whose program the search must pass over")
    parser.add_argument("--cross-toolchain", action="append", default=[], metavar="FILE",
                        help="also cross-build the consumer with this toolchain file")
    parser.add_argument("--cross-only", metavar="COMPILER",
                        help="only the cross builds, whose compiler this is: without it, "
                             "skipped (status 77)")
    parser.add_argument("--cross-package", default="its package",
                        help="the Debian package of the --cross-only compiler")
    options = parser.parse_args()
    generators = options.generator or ["Ninja"]
    if options.cross_only and not shutil.which(options.cross_only):
        print(f"skipped: {options.cross_only} is not installed, so the consumer is not "
              f"cross-built with it (apt-get install {options.cross_package})")
        sys.exit(77)

    with tempfile.TemporaryDirectory(prefix="vostrel-consumer-") as work:
        if options.install_from:
            installed = os.path.join(work, "first place")
            run([options.cmake, "--install", options.install_from, "--prefix", installed])
            # Moved with spaces in its name: nothing installed may hold a path.
            prefix = os.path.join(work, "moved prefix")
            os.rename(installed, prefix)
        else:
            prefix = options.prefix
        program = os.path.join(prefix, "bin", "vostrel")
        decoy = make_decoy(work, prefix)
        passed_over = [decoy]
        if options.zip:
            # The Windows .zip, unpacked, comes first: its vostrel.exe does
            # not run here, so the search must go on past it.
            with zipfile.ZipFile(options.zip) as z:
                z.extractall(os.path.join(work, "unpacked zip"))
            (folder,) = os.listdir(os.path.join(work, "unpacked zip"))
            passed_over.insert(0, os.path.join(work, "unpacked zip", folder))

        for generator in [] if options.cross_only else generators:
            if generator == "Unix Makefiles" and not shutil.which("make"):
                raise Failure("Unix Makefiles needs make (apt-get install make)")
            args = ["-G", generator, f"-DCMAKE_PREFIX_PATH={';'.join(passed_over + [prefix])}"]
            build_args = []
            if "Multi-Config" in generator:
                build_args = ["--config", "Debug"]
            else:
                args.append("-DCMAKE_BUILD_TYPE=Release")
            check_rules(Consumer(work, generator.replace(" ", "-"), options.cmake, args,
                                 build_args), program)
        if not options.cross_only:
            check_passed_over(work, options.cmake, decoy)
            check_missing_script(work, options.cmake, prefix)

        for toolchain in options.cross_toolchain:
            check_cross_build(work, options.cmake, generators[0], toolchain, decoy, prefix)


# What the project's toolchain files set as the emulator, when found.
EMULATORS = ("wine", "qemu-aarch64", "qemu-s390x")


def check_cross_build(work, cmake, generator, toolchain, decoy, prefix):
    """The consumer cross-built with toolchain: it must find the build
    machine's vostrel (a 64-bit one for a 32-bit target too) and run it
    directly. Emulators that only fail stand in for the real ones, so a rule
    that went through one fails the build."""
    name = os.path.splitext(os.path.basename(toolchain))[0]
    shim = os.path.join(work, "emulators")
    os.makedirs(shim, exist_ok=True)
    for emulator in EMULATORS:
        with open(os.path.join(shim, emulator), "w") as f:
            f.write("#!/bin/sh\necho 'the emulator ran' >&2\nexit 1\n")
        os.chmod(os.path.join(shim, emulator), 0o755)
    env = dict(os.environ, PATH=shim + os.pathsep + os.environ["PATH"])
    cross = Consumer(work, name, cmake,
                     ["-G", generator, "-DCMAKE_BUILD_TYPE=Release",
                      f"-DCMAKE_TOOLCHAIN_FILE={toolchain}",
                      f"-DCMAKE_PREFIX_PATH={decoy};{prefix}"])
    cross.configure(env=env)
    files, _ = cross.make(env=env)
    cross.check_values(files, EXPECTED)
    cross.check(any(os.path.exists(os.path.join(cross.build, app))
                    for app in ("menu_app", "menu_app.exe")), "no menu_app was built")
    print(f"{name}: the cross build found the build machine's program and ran it directly")

if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        sys.exit(f"check_consumer: {failure}")

#!/usr/bin/env python3
"""Checks what a Windows user gets: the program's resources, and the .zip.

    check_windows_program.py resources --program vostrel.exe --version 1.0.0
    check_windows_program.py zip --cpack CPACK --build-dir DIR --version 1.0.0
                             --example FILE [--emulator wine] [--cmake CMAKE]

resources reads the built .exe itself (its PE resource section): the version
resource must carry the project's version and names, and the manifest must
ask for asInvoker and name every Windows from 7 on. zip runs CPack into a
temporary folder and checks the archive: the stripped program and a readme
with CR LF line ends, and the find_package files in cmake/, nothing else;
then unpacks it into a folder with blanks in its name, converts the example
with the unpacked program (through the emulator), and, given --cmake, checks
that a build on this machine that finds only the .zip refuses its program
and says that it does not run here. CPack runs twice, under
umask 022 in UTC and under umask 077 nine hours east, with one
SOURCE_DATE_EPOCH: the two archives must be the same bytes, with no owner
recorded, the usual modes and that time on every member and in the
program's header.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree
import zipfile

# Beside this file, which Python puts first on its path.
from check_consumer import only_prefix_path

RT_VERSION = 16
RT_MANIFEST = 24
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
EXAMPLE_VALUES = [101, 102, 103, 18695, 168745014]
# What find_package(vostrel) reads, in cmake/ beside vostrel.exe.
PACKAGE_FILES = sorted(["vostrel-config.cmake", "vostrel-config-version.cmake",
                        "vostrel-version-rules.cmake", "vostrel-probe.rc"])
CONSUMER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "consumer")
# Any fixed time will do; an even one, as DOS times go in steps of 2 seconds.
SOURCE_DATE_EPOCH = 1700000000
# The Info-ZIP extra fields that carry a Unix owner.
OWNER_FIELDS = {0x5855, 0x7855, 0x7875}
PROBLEMS = []


def check(condition, problem):
    if not condition:
        PROBLEMS.append(problem)
    return condition


class PortableExecutable:
    """The few parts of a PE file read here: its headers, sections and
    resources."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        (self.machine, sections, self.time_stamp, self.symbol_table, self.symbols,
         optional_size, _) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if self.magic == 0x10B else 112)
        self.resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode("latin-1")
            if name.startswith("/"):  # a long name, kept in the string table
                strings = self.symbol_table + 18 * self.symbols + int(name[1:])
                name = data[strings:data.index(b"\0", strings)].decode("latin-1")
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((name, address, max(size, raw_size), raw))

    def offset(self, rva):
        for _, address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    def resource(self, kind, ident):
        """The bytes of the resource kind/ident, in its first language."""
        if not self.resource_rva:
            return None
        base = self.offset(self.resource_rva)

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)

        at = 0
        for wanted in (kind, ident, None):
            for name, target in entries(at):
                if wanted is None or name == wanted:
                    at = target & 0x7FFFFFFF
                    break
            else:
                return None
        rva, size = struct.unpack_from("<II", self.data, base + at)
        start = self.offset(rva)
        return self.data[start:start + size]


def version_nodes(data, at=0):
    """Yields (key, value) for the VS_VERSIONINFO tree at data[at:], and its
    fixed part under the key VS_FIXEDFILEINFO."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value = data[value_at:value_at + size]
    if kind == 1:
        yield key, value.decode("utf-16-le").rstrip("\0")
    elif key == "VS_VERSION_INFO":
        yield "VS_FIXEDFILEINFO", value
    child = (value_at + size + 3) & ~3
    while child < end:
        yield from version_nodes(data, child)
        child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3


# Each Windows program: its PE machine and optional header magic, and the
# processorArchitecture its manifest names.
SYSTEMS = {"win32": (0x14C, 0x10B, "x86", "a PE32 program for i386"),
           "win64": (0x8664, 0x20B, "amd64", "a PE32+ program for x86-64")}


def check_resources(program, version, system):
    machine, magic, architecture, what = SYSTEMS[system]
    with open(program, "rb") as f:
        exe = PortableExecutable(f.read())
    check(exe.machine == machine and exe.magic == magic, f"not {what}")
    info = exe.resource(RT_VERSION, 1)
    if check(info is not None, "no version resource"):
        values = dict(version_nodes(info))
        fixed = values.get("VS_FIXEDFILEINFO", b"")
        if check(len(fixed) >= 52 and struct.unpack_from("<I", fixed)[0] == 0xFEEF04BD,
                 "no VS_FIXEDFILEINFO"):
            parts = [int(p) for p in version.split(".")] + [0]
            packed = (parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])
            check(struct.unpack_from("<II", fixed, 8) == packed, "fixed FileVersion differs")
            check(struct.unpack_from("<II", fixed, 16) == packed, "fixed ProductVersion differs")
        for key, expected in (("FileVersion", version), ("ProductVersion", version),
                              ("ProductName", "vostrel"), ("OriginalFilename", "vostrel.exe")):
            check(values.get(key) == expected, f"{key} is {values.get(key)!r}, not {expected!r}")
        check(values.get("FileDescription", "").startswith("vostrel"), "no FileDescription")
        print("version resource:", {k: v for k, v in values.items() if isinstance(v, str)})
    manifest = exe.resource(RT_MANIFEST, 1)
    if check(manifest is not None, "no manifest"):
        root = ElementTree.fromstring(manifest)
        levels = [e.get("level") for e in root.iter()
                  if e.tag.endswith("}requestedExecutionLevel")]
        check(levels == ["asInvoker"], f"execution level {levels}")
        architectures = [e.get("processorArchitecture") for e in root.iter()
                         if e.tag.endswith("}assemblyIdentity")]
        check(architectures == [architecture],
              f"the manifest names {architectures}, not {architecture}")
        systems = {e.get("Id") for e in root.iter() if e.tag.endswith("}supportedOS")}
        for ident, name in SUPPORTED_OS.items():
            check(ident in systems, f"the manifest does not name {name}")
        print("manifest: asInvoker,", ", ".join(SUPPORTED_OS[i] for i in systems
                                                 if i in SUPPORTED_OS))


def extra_fields(extra):
    at = 0
    while at + 4 <= len(extra):
        ident, size = struct.unpack_from("<HH", extra, at)
        yield ident
        at += 4 + size


def run_cpack(cpack, build_dir, folder, umask, zone):
    environment = dict(os.environ, SOURCE_DATE_EPOCH=str(SOURCE_DATE_EPOCH), TZ=zone)
    subprocess.run([cpack, "--config", os.path.join(build_dir, "CPackConfig.cmake"),
                    "-B", folder], check=True, stdout=subprocess.DEVNULL, env=environment,
                   preexec_fn=lambda: os.umask(umask))


def check_zip(cpack, build_dir, version, system, example, emulator, cmake):
    if emulator and not shutil.which(emulator[0]):
        print(f"skipped: {emulator[0]} is not installed, so the unpacked program cannot "
              "run (apt-get install wine)")
        sys.exit(77)
    with tempfile.TemporaryDirectory(prefix="vostrel-zip-") as folder:
        name = f"vostrel-{version}-{system}"
        archive = os.path.join(folder, name + ".zip")
        again = os.path.join(folder, "again")
        run_cpack(cpack, build_dir, folder, 0o022, "UTC0")
        run_cpack(cpack, build_dir, again, 0o077, "JST-9")
        if not check(os.path.exists(archive), f"cpack wrote no {name}.zip"):
            return
        with open(archive, "rb") as first, \
                open(os.path.join(again, name + ".zip"), "rb") as second:
            check(first.read() == second.read(),
                  "the .zip differs between umask 022 in UTC and umask 077 in UTC+9")
        with zipfile.ZipFile(archive) as z:
            files = sorted(i.filename for i in z.infolist() if not i.is_dir())
            package = [f"{name}/cmake/{f}" for f in PACKAGE_FILES]
            check(files == sorted(package + [f"{name}/readme.txt", f"{name}/vostrel.exe"]),
                  f"the archive holds {files}")
            for f in package:
                text = z.read(f)
                check(b"/usr" not in text and build_dir.encode() not in text,
                      f"{f} names a path of the machine it was made on")
            for i in z.infolist():
                mode = i.external_attr >> 16
                wanted = (0o40755 if i.is_dir() else
                          0o100755 if i.filename.endswith(".exe") else 0o100644)
                check(i.create_system == 3 and mode == wanted,
                      f"{i.filename} has mode {mode:o}, not {wanted:o}")
                owners = OWNER_FIELDS.intersection(extra_fields(i.extra))
                check(not owners, f"{i.filename} records its builder's user"
                                 f" (extra field {', '.join(hex(o) for o in sorted(owners))})")
                check(i.date_time == time.gmtime(SOURCE_DATE_EPOCH)[:6],
                      f"{i.filename} is dated {i.date_time}, not SOURCE_DATE_EPOCH in UTC")
            readme = z.read(f"{name}/readme.txt")
            check(readme.count(b"\n") > 10 and readme.count(b"\n") == readme.count(b"\r\n")
                  and readme.count(b"\r") == readme.count(b"\r\n"),
                  "readme.txt lines do not all end in CR LF")
            # The man page, as plain text after the Windows introduction.
            for text in (b"vostrel myMenu.rc myMenu.bin", b"NUMBER FILE FORMAT",
                         b"EXIT STATUS", b"WINDOWS", b"CONOUT$", version.encode()):
                check(text in readme, f"readme.txt does not mention {text.decode()}")
            exe = PortableExecutable(z.read(f"{name}/vostrel.exe"))
            check(exe.symbols == 0, "vostrel.exe has symbols")
            check(exe.time_stamp == SOURCE_DATE_EPOCH,
                  f"vostrel.exe is stamped {exe.time_stamp}, not SOURCE_DATE_EPOCH")
            debug = [s[0] for s in exe.sections if s[0].startswith(".debug")]
            check(not debug, f"vostrel.exe has debug sections {debug}")
            z.extractall(folder)
        # Unpacked where a user might, with blanks in the path.
        unpacked = os.path.join(folder, "unpacked here", name)
        os.renames(os.path.join(folder, name), unpacked)
        output = os.path.join(folder, "menu.bin")
        program = os.path.join(unpacked, "vostrel.exe")
        result = subprocess.run(emulator + [program, example, output], capture_output=True,
                                check=False)
        check((result.returncode, result.stderr) == (0, b""),
              f"the unpacked program failed: {result.returncode} {result.stderr!r}")
        if os.path.exists(output):
            with open(output, "rb") as f:
                written = f.read()
            check(written == struct.pack(f"<{len(EXAMPLE_VALUES)}I", *EXAMPLE_VALUES),
                  f"the unpacked program wrote {written.hex()}")
        if cmake:
            check_zip_passed_over(cmake, folder, unpacked, program)
        print(f"{name}.zip: {files}, readme with CR LF, stripped program converts the example,"
              " the same bytes under another umask and time zone")


def check_zip_passed_over(cmake, folder, unpacked, program):
    """A build on this machine that finds only the unpacked .zip refuses its
    program, which does not run here, and says so."""
    build = os.path.join(folder, "consumer build")
    # The .zip alone: not the system's prefixes, where a vostrel may be.
    result = subprocess.run([cmake, "-S", CONSUMER, "-B", build, "-G", "Ninja",
                             f"-DCMAKE_PREFIX_PATH={unpacked}"] + only_prefix_path(),
                            capture_output=True, text=True, errors="replace", check=False)
    shown = " ".join((result.stdout + result.stderr).split())
    if result.returncode == 0:
        # Only where the system hands .exe files to wine by itself.
        print("the .zip's program runs on this machine (wine through binfmt_misc): "
              "its refusal is not checked")
        return
    check(f"does not run on this machine: {program}" in shown,
          "a build here that finds only the .zip does not say its program cannot run:\n" + shown)


def main():
    # Its folders stay where TMPDIR says, but wine does not see it: Debian
    # 13's wine crashes whenever TMPDIR is set.
    if "TMPDIR" in os.environ:
        tempfile.tempdir = os.environ.pop("TMPDIR")
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=("resources", "zip"))
    parser.add_argument("--program")
    parser.add_argument("--version", required=True)
    parser.add_argument("--system", choices=sorted(SYSTEMS), default="win32")
    parser.add_argument("--cpack")
    parser.add_argument("--build-dir")
    parser.add_argument("--example")
    parser.add_argument("--emulator")
    parser.add_argument("--cmake", help="checks with it that a build here passes over the .zip")
    options = parser.parse_args()
    if options.what == "resources":
        check_resources(options.program, options.version, options.system)
    else:
        check_zip(options.cpack, options.build_dir, options.version, options.system,
                  options.example, [options.emulator] if options.emulator else [],
                  options.cmake)
    for problem in PROBLEMS:
        print("problem:", problem)
    return 1 if PROBLEMS else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs the Make rules the docs give, as a user pastes them.

    check_make_rule.py --readme README.md --man-page vostrel.1
        --man-to-text cmake/man_to_text.py --example-makefile examples/make/Makefile
        --example examples/menu.rc --program PROGRAM [--emulator=WORD ...] --work DIR

The README's rule (the ```make block after the comment `<!-- make-rule -->`)
and the man page's, as the page reads once rendered (by man_to_text.py,
which makes the Windows readme.txt, and by groff when it is installed), are
each written alone as the Makefile of a new folder holding examples/menu.rc,
and plain `make` runs there with a `vostrel` on PATH; then again with
VOSTREL naming the program by a path that holds a blank. The number file
must hold the example's values byte for byte, and a second `make -q` must
find it up to date. examples/make/Makefile runs the same way, on a script in
the folder above it. PROGRAM runs through the emulator's words when a cross
build has one. Everything is written under DIR. Status 77: make is missing,
or a cross build has no emulator to run its program.
"""

import argparse
import os
import shlex
import shutil
import struct
import subprocess
import sys
import textwrap
from pathlib import Path

# examples/menu.rc's values, as the README's Quick start shows them.
MENU_VALUES = (101, 102, 103, 18695, 168745014)
MENU_BYTES = struct.pack("<5I", *MENU_VALUES)
MARKER = "<!-- make-rule -->"
# The first line of the man page's rule, which finds it in the rendered page.
MAN_RULE_START = "VOSTREL = vostrel"


def readme_rule(path):
    """The text of the fenced block right after the marker line."""
    lines = path.read_text(encoding="utf-8").splitlines()
    if MARKER not in lines:
        raise SystemExit(f"{path}: no {MARKER} line")
    at = lines.index(MARKER) + 1
    if at >= len(lines) or lines[at] != "```make":
        raise SystemExit(f"{path}:{at + 1}: no ```make fence right after {MARKER}")
    body = []
    for line in lines[at + 1:]:
        if line.startswith("```"):
            return "\n".join(body) + "\n"
        body.append(line)
    raise SystemExit(f"{path}:{at + 1}: the block after {MARKER} is never closed")


def rule_in_rendered(text, what):
    """The man page's rule as it reads in rendered text: its lines from the
    first one on, up to the blank line after it, without their indentation."""
    lines = text.splitlines()
    for at, line in enumerate(lines):
        if line.strip() == MAN_RULE_START:
            body = []
            for line in lines[at:]:
                if not line.strip():
                    break
                body.append(line)
            return textwrap.dedent("\n".join(body)) + "\n"
    raise SystemExit(f"{what}: no line '{MAN_RULE_START}' in the rendered page")


def man_renderings(args, work):
    """(name, rule) for each way the man page is read here."""
    header = work / "empty-header.txt"
    header.write_text("")
    plain = work / "vostrel.txt"
    subprocess.run([sys.executable, str(args.man_to_text), str(args.man_page), str(header),
                    str(plain)], check=True)
    found = [("man page as readme.txt shows it",
              rule_in_rendered(plain.read_text(encoding="utf-8"), "man_to_text.py"))]
    groff = shutil.which("groff")
    if groff:
        # As man shows it in a UTF-8 terminal, with no bold or underline.
        shown = subprocess.run([groff, "-man", "-Tutf8", "-P-cbou", str(args.man_page)],
                               check=True, capture_output=True, text=True,
                               encoding="utf-8").stdout
        found.append(("man page as groff renders it", rule_in_rendered(shown, "groff")))
    else:
        print("groff is not installed (apt-get install groff-base): the man page's rule "
              "is read only as readme.txt shows it")
    return found


def write_wrapper(path, program, emulator):
    """A shell script that runs the program, through the emulator if any."""
    words = " ".join(shlex.quote(w) for w in emulator + [str(program)])
    path.write_text(f'#!/bin/sh\nexec {words} "$@"\n')
    path.chmod(0o755)


def run_make(argv, folder, env):
    shown = " ".join(shlex.quote(a) for a in argv)
    print(f"+ (in {folder}) {shown}")
    result = subprocess.run(argv, cwd=folder, env=env, capture_output=True, text=True)
    sys.stdout.write(result.stdout + result.stderr)
    return result.returncode


def check_folder(what, folder, argv, env, output):
    """Runs make and then make -q in folder; returns the faults found."""
    faults = []
    status = run_make(argv, folder, env)
    if status != 0:
        return [f"{what}: make ended with status {status}"]
    made = output.read_bytes() if output.is_file() else None
    if made != MENU_BYTES:
        shown = "no file" if made is None else f"{len(made)} bytes {made.hex()}"
        faults.append(f"{what}: {output.name} holds {shown}, not {MENU_BYTES.hex()}")
    status = run_make(argv + ["-q"], folder, env)
    if status != 0:
        faults.append(f"{what}: make -q says {output.name} is not up to date ({status})")
    return faults


def new_folder(path):
    if path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--readme", type=Path, required=True)
    parser.add_argument("--man-page", type=Path, required=True)
    parser.add_argument("--man-to-text", type=Path, required=True)
    parser.add_argument("--example-makefile", type=Path, required=True)
    parser.add_argument("--example", type=Path, required=True)
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--emulator", action="append", default=[])
    parser.add_argument("--no-emulator-reason", default="")
    parser.add_argument("--work", type=Path, required=True)
    args = parser.parse_args()

    make = shutil.which("make")
    if not make:
        print("skipped: make is not installed (apt-get install make)")
        return 77
    if args.no_emulator_reason:
        print(f"skipped: {args.no_emulator_reason}")
        return 77
    if args.emulator and not shutil.which(args.emulator[0]):
        print(f"skipped: the emulator {args.emulator[0]} is not installed, so the program "
              "cannot run here")
        return 77

    # Debian 13's wine crashes whenever TMPDIR is set; make and the program
    # need none, as everything goes under --work.
    os.environ.pop("TMPDIR", None)

    # make runs in folders of its own: every path given is taken from here.
    work = new_folder(args.work.resolve())
    args.program = args.program.resolve()
    # `vostrel` on PATH for plain make, and the same program by a path with
    # a blank for VOSTREL=.
    bin_folder = new_folder(work / "bin")
    write_wrapper(bin_folder / "vostrel", args.program, args.emulator)
    blank_program = new_folder(work / "a program") / "vostrel program"
    write_wrapper(blank_program, args.program, args.emulator)
    env = dict(os.environ)
    env["PATH"] = f"{bin_folder}{os.pathsep}{env.get('PATH', '')}"
    env.pop("VOSTREL", None)
    env.pop("MAKEFLAGS", None)
    env.pop("MFLAGS", None)

    rules = [("README's rule", readme_rule(args.readme))] + man_renderings(args, work)
    faults = []
    for number, (what, rule) in enumerate(rules):
        print(f"\n{what}:\n{rule}", end="")
        for how, extra in (("plain make", []), ("VOSTREL with a blank",
                                                [f"VOSTREL={blank_program}"])):
            folder = new_folder(work / f"rule {number}" / how.replace(" ", "-"))
            (folder / "Makefile").write_text(rule)
            shutil.copyfile(args.example, folder / "menu.rc")
            faults += check_folder(f"{what}, {how}", folder, [make] + extra, env,
                                   folder / "menu.bin")

    # examples/make converts ../menu.rc into out/menu.bin.
    print("\nexamples/make/Makefile:")
    top = new_folder(work / "example project")
    shutil.copyfile(args.example, top / "menu.rc")
    folder = new_folder(top / "make")
    faults += check_folder("examples/make, VOSTREL with a blank", folder,
                           [make, "-f", str(args.example_makefile.resolve()),
                            f"VOSTREL={blank_program}"], env, folder / "out" / "menu.bin")

    if faults:
        print("\nFAILED:")
        for fault in faults:
            print(f"  {fault}")
        return 1
    print(f"\nevery rule made {MENU_BYTES.hex()} and found it up to date after")
    return 0


if __name__ == "__main__":
    sys.exit(main())

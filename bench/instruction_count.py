#!/usr/bin/env python3
"""Counts the instructions a cross-built vostrel runs, under qemu-user, where
no machine of its CPU is at hand and qemu's timings mean nothing.

    instruction_count.py --program build/aarch64/vostrel [--program OTHER]...
        [--emulator "qemu-aarch64 -L /usr/aarch64-linux-gnu"] [--nm aarch64-linux-gnu-nm]
        [--corpus ../shared/corpus] [--size-kib 256] [--blocks 12] [--inputs DIR]

Each program converts the benchmark's inputs (bench/benchmark.py's scripts,
their UTF-16LE form, empty lines and `1` lines, SIZE KiB each) under qemu
with its log of each block it translates (in_asm) and of each block it
runs (exec, nochain): a block's instructions times the runs of it, summed,
less a run on an empty input (the loader and the start), is what the
conversion ran. Printed per 64-character window and per line with a digit,
and the blocks that ran the most on the scripts, by address in the program
(`objdump -d --start-address=...`), how many instructions each holds, how
often it ran per window and in which function. --inputs keeps the inputs
in DIR, for other tools to run on (valgrind's branch simulation, say).
"""

import argparse
import bisect
import collections
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchmark  # noqa: E402

WINDOW = 64


def inputs(folder, corpus, size):
    """The inputs, name -> (path, windows, lines with a digit)."""
    here = os.path.dirname(os.path.abspath(__file__))
    scripts = benchmark.script_paths([os.path.join(here, "..", "tests", "fixtures"), corpus])
    unit = benchmark.build_unit(scripts, seed=1, size=size)[:size]
    shapes = {
        "scripts": unit,
        "UTF-16LE": b"\xff\xfe" + unit[: size // 2 - 1].decode("latin-1").encode("utf-16-le"),
        "empty LF": b"\n" * size,
        "1 LF": b"1\n" * (size // 2),
        "nothing": b"",
    }
    made = {}
    for name, data in shapes.items():
        path = os.path.join(folder, name.replace(" ", "_") + ".rc")
        with open(path, "wb") as f:
            f.write(data)
        text = data[2:].decode("utf-16-le").encode("latin-1") if name == "UTF-16LE" else data
        digit_lines = sum(1 for line in text.split(b"\n") if re.search(rb"[0-9]", line))
        made[name] = (path, len(text) / WINDOW, digit_lines)
    return made


def symbols(nm, program):
    """The program's functions, as sorted addresses and their names."""
    found = []
    listing = subprocess.run([nm, "-C", "--defined-only", program], capture_output=True,
                             text=True, check=True).stdout
    for line in listing.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW" and parts[2]:
            name = parts[2].replace("(anonymous namespace)::", "").split("(")[0]
            found.append((int(parts[0], 16), name))
    found.sort()
    return [a for a, _ in found], [n for _, n in found]


def run_logged(emulator, program, path, folder):
    """Runs program on path under emulator; returns the program's load
    address, each block's instructions and each block's runs."""
    log = os.path.join(folder, "qemu.log")
    out = os.path.join(folder, "out.bin")
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(emulator + ["-d", "page,in_asm,exec,nochain", "-D", log, program, path, out],
                   check=True, stdout=subprocess.DEVNULL)
    start = None
    size = {}
    runs = collections.Counter()
    block = None
    with open(log, errors="replace") as f:
        for line in f:
            if line.startswith("IN:"):
                block = None
                continue
            m = re.match(r"0x([0-9a-f]+):\s", line)
            if m:
                pc = int(m.group(1), 16)
                if block is None:
                    block = pc
                    size[block] = 0
                size[block] += 1
                continue
            m = re.match(r"Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/", line)
            if m:
                runs[int(m.group(1), 16)] += 1
                continue
            m = re.match(r"start_code\s+0x([0-9a-f]+)", line)
            if m and start is None:
                start = int(m.group(1), 16)
    os.remove(log)
    if start is None:
        sys.exit("qemu's log gives no start_code: this qemu logs pages otherwise")
    return start, size, runs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--program", action="append", required=True)
    parser.add_argument("--emulator", default="qemu-aarch64 -L /usr/aarch64-linux-gnu")
    parser.add_argument("--nm", default="aarch64-linux-gnu-nm")
    parser.add_argument("--corpus", default=os.path.join("..", "shared", "corpus"))
    parser.add_argument("--size-kib", type=int, default=256)
    parser.add_argument("--blocks", type=int, default=12)
    parser.add_argument("--inputs", help="write the inputs here, and keep them")
    options = parser.parse_args()
    emulator = shlex.split(options.emulator)
    for tool, package in ((emulator[0], "qemu-user"), (options.nm, "the target's binutils")):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed ({package})")
            sys.exit(77)
    with tempfile.TemporaryDirectory(prefix="vostrel-count-") as folder:
        if options.inputs:
            os.makedirs(options.inputs, exist_ok=True)
        shapes = inputs(options.inputs or folder, options.corpus, options.size_kib * 1024)
        print(f"inputs of {options.size_kib} KiB; instructions less those of an empty input")
        for program in options.program:
            addresses, names = symbols(options.nm, program)
            counted = {}
            hot = None
            for name, (path, windows, digit_lines) in shapes.items():
                start, size, runs = run_logged(emulator, program, path, folder)
                counted[name] = sum(n * size.get(pc, 0) for pc, n in runs.items())
                if name == "scripts":
                    hot = (start, size, runs, windows, digit_lines)
            print(f"\n{program}")
            print(f"  {'input':<10}{'windows':>9}{'digit lines':>13}{'instructions':>14}"
                  f"{'per window':>12}{'per digit line':>16}")
            for name, (path, windows, digit_lines) in shapes.items():
                if name == "nothing":
                    continue
                ran = counted[name] - counted["nothing"]
                per_line = f"{ran / digit_lines:16.1f}" if digit_lines else f"{'':>16}"
                print(f"  {name:<10}{windows:9.0f}{digit_lines:13d}{ran:14d}"
                      f"{ran / windows:12.1f}{per_line}")
            if counted["scripts"] <= counted["nothing"]:
                sys.exit(f"{program}: no instructions counted for the scripts")
            start, size, runs, windows, digit_lines = hot
            print("  the blocks that ran the most on the scripts:")
            rows = sorted(runs.items(), key=lambda item: -item[1] * size.get(item[0], 0))
            for pc, n in rows[:options.blocks]:
                at = pc - start
                if 0 <= at and addresses and at < addresses[-1] + 0x10000:
                    where = names[bisect.bisect_right(addresses, at) - 1]
                else:
                    where = "(the C library or the loader)"
                print(f"  {at:#8x} {size[pc]:4d} instructions, {n / windows:6.3f} runs a window,"
                      f" {n * size[pc] / windows:7.1f} a window  {where}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Checks that the x86-64 program keeps its AVX2 code to the AVX2 copy.

    check_isa.py --objdump OBJDUMP --program PROGRAM

The core is compiled twice, once with AVX2 and BMI flags, and the program
picks a copy at start. If any function outside the second copy's namespace
used those instructions (an inline function from a shared header, emitted by
the AVX2 compile and kept by the linker for both), the program would fail on
a CPU without them, and nothing on this machine would show it. This reads
the linked program's disassembly and fails on such a function. It also
checks that the AVX2 copy is there and does use the wide registers.
"""

import argparse
import re
import subprocess
import sys

WIDE_NAMESPACE = "vostrel_avx2::"
# BMI1, BMI2, POPCNT and LZCNT instructions. TZCNT is left out: compilers
# emit it on purpose for any x86-64, where older CPUs run it as BSF.
BIT_INSTRUCTIONS = {"andn", "bextr", "blsi", "blsmsk", "blsr", "bzhi", "lzcnt", "mulx",
                    "pdep", "pext", "popcnt", "rorx", "sarx", "shlx", "shrx"}
PREFIXES = {"rep", "repz", "repnz", "repe", "repne", "lock", "notrack", "bnd", "cs", "ds",
            "data16", "addr32"}
FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
# A function template's name starts with its return type: "void vostrel_avx2::f<true>(...)".
IN_WIDE_NAMESPACE = re.compile(r"^(?:[^(<]* )?" + re.escape(WIDE_NAMESPACE))


def needs_more_than_baseline(mnemonic, operands):
    return (mnemonic.startswith("v") or mnemonic in BIT_INSTRUCTIONS
            or "%ymm" in operands or "%zmm" in operands)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--program", required=True)
    args = parser.parse_args()

    listing = subprocess.run([args.objdump, "-d", "-C", "--no-show-raw-insn", args.program],
                             check=True, capture_output=True, text=True).stdout
    function = None
    strays = {}
    wide_functions = set()
    for line in listing.splitlines():
        match = FUNCTION.match(line)
        if match:
            function = match.group(1)
            continue
        parts = line.split("\t")
        if function is None or len(parts) < 2 or not parts[0].strip().endswith(":"):
            continue
        words = parts[1].split()
        while words and words[0] in PREFIXES:
            words = words[1:]
        if not words:
            continue
        mnemonic, operands = words[0], " ".join(words[1:])
        if not needs_more_than_baseline(mnemonic, operands):
            continue
        if IN_WIDE_NAMESPACE.match(function):
            wide_functions.add(function)
        else:
            strays.setdefault(function, mnemonic)

    for function, mnemonic in sorted(strays.items()):
        print(f"outside the AVX2 copy: {function} uses {mnemonic}")
    if not wide_functions:
        print(f"no function of {WIDE_NAMESPACE} uses AVX2 or BMI instructions")
    if strays or not wide_functions:
        return 1
    print(f"AVX2 and BMI instructions only in: {', '.join(sorted(wide_functions))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

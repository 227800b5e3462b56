#!/usr/bin/env python3
"""Checks that each copy of the core keeps its instructions to itself.

    check_isa.py --objdump OBJDUMP --program PROGRAM --baseline none|sse2
                 [--copy NAMESPACE=LEVEL]...

The core is compiled several times, each copy for more instruction sets
under a namespace of its own, and the program picks one at start. If any
function outside a copy used that copy's instructions (an inline function
from a shared header, emitted by the wider compile and kept by the linker
for all), the program would fail on a CPU without them, and nothing on this
machine would show it. This reads the linked program's disassembly (an ELF
or a PE file) and fails on any function that needs more than its copy's
level: functions in NAMESPACE:: may use LEVEL, all others only the
baseline. Levels: none (no SSE at all, as a 32-bit x86 program must assume),
sse2, avx2 (AVX2 with BMI1, BMI2 and POPCNT). Each copy must also use its
own level somewhere, or it is no copy at all.

A 32-bit Windows program is promised only 4-byte stack alignment. In it,
every function whose vector instructions need an aligned stack slot must
align its stack itself; else it works wherever the caller happened to
align, as wine's does, and crashes on Windows.
"""

import argparse
import re
import subprocess
import sys

LEVELS = ("none", "sse2", "avx2")
# BMI1, BMI2, POPCNT and LZCNT instructions. TZCNT is left out: compilers
# emit it on purpose for any x86, where older CPUs run it as BSF.
BIT_INSTRUCTIONS = {"andn", "bextr", "blsi", "blsmsk", "blsr", "bzhi", "lzcnt", "mulx",
                    "pdep", "pext", "popcnt", "rorx", "sarx", "shlx", "shrx"}
PREFIXES = {"rep", "repz", "repnz", "repe", "repne", "lock", "notrack", "bnd", "cs", "ds",
            "data16", "addr32"}
FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
# Vector instructions that work on any address; every other SSE instruction
# with a memory operand needs it 16-byte aligned, and these VEX ones 16 or 32.
UNALIGNED = {"movups", "movupd", "movdqu", "movd", "movq", "movss", "movsd", "movlps", "movhps",
             "movlpd", "movhpd", "lddqu"}
ALIGNED_VEX = {"vmovaps", "vmovapd", "vmovdqa", "vmovdqa32", "vmovdqa64", "vmovntdq",
               "vmovntps", "vmovntpd", "vmovntdqa"}
STACK_OPERAND = re.compile(r"\(%[er]?(sp|bp)\)")
STACK_ALIGNING = re.compile(r"^and\s+\$0xf+[ec]?0,%[er]?sp")


def level_needed(mnemonic, operands):
    if (mnemonic.startswith("v") or mnemonic in BIT_INSTRUCTIONS
            or "%ymm" in operands or "%zmm" in operands):
        return "avx2"
    if "%xmm" in operands or re.search(r"%mm[0-7]", operands):
        return "sse2"
    return "none"


def needs_aligned_stack(mnemonic, operands):
    if not STACK_OPERAND.search(operands) or level_needed(mnemonic, operands) == "none":
        return False
    if mnemonic.startswith("v"):
        return mnemonic in ALIGNED_VEX
    return mnemonic not in UNALIGNED


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--baseline", choices=LEVELS, required=True)
    parser.add_argument("--copy", action="append", default=[], metavar="NAMESPACE=LEVEL")
    options = parser.parse_args()
    copies = {}
    for pair in options.copy:
        namespace, level = pair.split("=")
        copies[namespace + "::"] = level
    # A function template's name starts with its return type:
    # "void vostrel_avx2::f<true>(...)".
    patterns = [(re.compile(r"^(?:[^(<]* )?" + re.escape(ns)), ns) for ns in copies]

    listing = subprocess.run([options.objdump, "-d", "-C", "--no-show-raw-insn", options.program],
                             check=True, capture_output=True, text=True).stdout
    thirty_two_bit = "file format pei-i386" in listing or "file format pe-i386" in listing or "file format elf32-i386" in listing
    functions = {}  # name -> [(mnemonic, operands)]
    function = None
    for line in listing.splitlines():
        match = FUNCTION.match(line)
        if match:
            function = match.group(1)
            functions.setdefault(function, [])
            continue
        parts = line.split("\t")
        if function is None or len(parts) < 2 or not parts[0].strip().endswith(":"):
            continue
        words = parts[1].split()
        while words and words[0] in PREFIXES:
            words = words[1:]
        if words:
            functions[function].append((words[0], " ".join(words[1:])))

    problems = []
    used = {ns: set() for ns in copies}
    for name, instructions in sorted(functions.items()):
        owner = next((ns for pattern, ns in patterns if pattern.match(name)), None)
        allowed = copies[owner] if owner else options.baseline
        worst = "none"
        for mnemonic, operands in instructions:
            needed = level_needed(mnemonic, operands)
            if LEVELS.index(needed) > LEVELS.index(worst):
                worst = needed
            if LEVELS.index(needed) > LEVELS.index(allowed):
                problems.append(f"{name} uses {mnemonic} {operands} ({needed}), "
                                f"allowed {allowed}")
                break
        if owner:
            used[owner].add(worst)
        if thirty_two_bit:
            aligned = [(m, o) for m, o in instructions if needs_aligned_stack(m, o)]
            aligning = any(STACK_ALIGNING.match(f"{m} {o}") for m, o in instructions)
            if aligned and not aligning:
                problems.append(f"{name} needs an aligned stack ({aligned[0][0]} "
                                f"{aligned[0][1]}) but does not align it")
    for namespace, level in copies.items():
        if level not in used[namespace]:
            problems.append(f"no function of {namespace} uses {level} instructions")

    for problem in problems:
        print(problem)
    if problems:
        return 1
    for namespace, level in copies.items():
        print(f"{namespace}: {level}; ", end="")
    print(f"everything else: {options.baseline}; "
          f"{'32-bit: every aligned stack slot is aligned by its function' if thirty_two_bit else ''}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

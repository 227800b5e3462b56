#!/usr/bin/env python3
"""Checks that each copy of the core keeps its instructions to itself.

    check_isa.py --objdump OBJDUMP --program PROGRAM --levels LOW,...,HIGH
                 --baseline LEVEL [--copy NAMESPACE=LEVEL]...
    check_isa.py --self-test

The per-byte work is compiled several times, each copy for more
instruction sets under a namespace of its own (vostrel::NAME), and the
program picks one at start; everything else is built once, for the
baseline. If any
function outside a copy used that copy's instructions (an inline function
from a shared header, emitted by the wider compile and kept by the linker
for all), the program would fail on a CPU without them, and nothing on this
machine would show it. This reads the linked program's disassembly (an ELF
or a PE file) and fails on any function that needs more than its copy's
level: functions in NAMESPACE:: may use LEVEL, all others only the
baseline. This check knows how to tell none (no SSE at all, as a 32-bit
x86 program must assume), sse2, sse41 (SSSE3, SSE4.1 and POPCNT), avx2
(AVX, AVX2 and FMA with BMI1, BMI2, LZCNT and SSE4.2) and avx512 (its mask
and upper registers, and the instructions only it has) from an
instruction; the order of the levels is the build's, from its list of
copies (cmake/copies.cmake), lowest first. A level that list does not name
is allowed where a level it names builds on it (POPCNT in the avx2 copy),
and caught below. Each copy must also use its own level somewhere, or it
is no copy at all.

A 32-bit Windows program is promised only 4-byte stack alignment, and a
64-bit one 16. In them, every function whose vector instructions need a
stack slot aligned past that (any aligned SSE or AVX operand in 32 bits;
an aligned 32- or 64-byte AVX operand in 64 bits) must align its stack
itself; else it works wherever the caller happened to align, as wine's
does, and crashes on Windows.

Only functions are read: the bytes from each symbol that the symbol table
marks as a function (ELF flag F, for as long as its size says; PE/COFF type
0x20, up to the next symbol of any kind). A code section holds more than
functions: newer MinGW linkers put the exception tables (.gcc_except_table)
inside .text, and decoded as instructions those bytes look like MMX and SSE
code that is never run. What is left unread has no function symbol: PLT
stubs, and prebuilt library code whose local symbols were stripped. Neither
comes from the copies' compiles, which name every function they emit.
GNU objdump and llvm-objdump (what CMake may find beside clang) are both
read.

--self-test runs the check on small made-up listings, so that a reading
that decodes data again, or misses what the check exists for, fails on any
machine, whatever its toolchain puts in .text.
"""

import argparse
import bisect
import re
import shutil
import subprocess
import sys
from collections import namedtuple

# The levels an instruction can be told to need. Each entry names first the
# level it builds on: every CPU with it has that one too, and a compile for
# it may use that one's instructions. Then the instructions the level brings
# that its registers do not show (an %xmm operand alone says sse2, a "v" or
# a %ymm one avx2, and AVX-512 is told by AVX512_REGISTER and
# AVX512_MNEMONIC below). In which order the levels stand is the build's to
# say (--levels); one it does not name is placed by what builds on it
# (level_ranks).
LEVELS = {
    "none": (None, set()),
    # Besides the %xmm and %mm registers: the fences, cache hints and the
    # general-register store that a 32-bit program without SSE must not
    # meet either (an atomic store built for SSE2 is an mfence).
    "sse2": ("none", {"sfence", "lfence", "mfence", "clflush", "movnti", "prefetchnta",
                      "prefetcht0", "prefetcht1", "prefetcht2", "ldmxcsr", "stmxcsr"}),
    # SSSE3, SSE4.1 and POPCNT, with the SSE3 that SSSE3 builds on (fisttp
    # is its x87 store, which a 32-bit compile for it emits). These work on
    # %xmm registers too, so only the mnemonic tells them from SSE2.
    "sse41": ("sse2", {
        "addsubpd", "addsubps", "haddpd", "haddps", "hsubpd", "hsubps", "lddqu", "movddup",
        "movshdup", "movsldup", "fisttp", "fisttps", "fisttpl", "fisttpll", "monitor", "mwait",
        "pabsb", "pabsw", "pabsd", "palignr", "phaddw", "phaddd", "phaddsw", "phsubw", "phsubd",
        "phsubsw", "pmaddubsw", "pmulhrsw", "pshufb", "psignb", "psignw", "psignd",
        "blendpd", "blendps", "blendvpd", "blendvps", "dppd", "dpps", "extractps", "insertps",
        "movntdqa", "mpsadbw", "packusdw", "pblendvb", "pblendw", "pcmpeqq", "pextrb", "pextrd",
        "pextrq", "phminposuw", "pinsrb", "pinsrd", "pinsrq", "pmaxsb", "pmaxsd", "pmaxud",
        "pmaxuw", "pminsb", "pminsd", "pminud", "pminuw", "pmovsxbw", "pmovsxbd", "pmovsxbq",
        "pmovsxwd", "pmovsxwq", "pmovsxdq", "pmovzxbw", "pmovzxbd", "pmovzxbq", "pmovzxwd",
        "pmovzxwq", "pmovzxdq", "pmuldq", "pmulld", "ptest", "roundpd", "roundps", "roundsd",
        "roundss", "popcnt"}),
    # Besides AVX, AVX2 and FMA (all "v"): BMI1, BMI2 and LZCNT, and SSE4.2,
    # which has no level of its own: the avx2 copy's compile may use it, and
    # every CPU with AVX2 has it. TZCNT is left out: compilers emit it on
    # purpose for any x86, where older CPUs run it as BSF.
    "avx2": ("sse41", {"andn", "bextr", "blsi", "blsmsk", "blsr", "bzhi", "lzcnt", "mulx",
                       "pdep", "pext", "rorx", "sarx", "shlx", "shrx", "crc32b", "crc32w",
                       "crc32l", "crc32q", "pcmpestri", "pcmpestrm", "pcmpistri",
                       "pcmpistrm", "pcmpgtq"}),
    "avx512": ("avx2", set()),
}
PREFIXES = {"rep", "repz", "repnz", "repe", "repne", "lock", "notrack", "bnd", "cs", "ds",
            "data16", "addr32"}
# The legacy-SSE instructions (not VEX) whose memory operand may be at any
# address: those made for it, the SSE4.2 string compares, and those that
# read or write fewer than 16 bytes: scalars, halves, single elements, and
# the widening moves (pmovzxbw reads 8 bytes, pmovzxbq 2). Every other one
# that names an %xmm register faults on a memory operand that is not 16-byte
# aligned; MMX's 8-byte operands may be anywhere. Of the VEX ones only these
# moves need 16 or 32.
ANY_ADDRESS = re.compile(
    r"movups|movupd|movdqu|lddqu|movd|movq|movlp[sd]|movhp[sd]|movddup|insertps|extractps"
    r"|pcmp[ei]str[im]|p(ins|ext)r[bwdq]|pmov[sz]x(bw|bd|bq|wd|wq|dq)"
    r"|cvtps2pd|cvtdq2pd|cvtpi2p[sd]|cvtt?ps2pi|cvtt?(ss2sd|sd2ss|s[sd]2si|si2s[sd])[lq]?"
    r"|(add|sub|mul|div|min|max|sqrt|rcp|rsqrt|round|mov|u?comi|cmp[a-z]*)s[sd]")
ALIGNED_VEX = {"vmovaps", "vmovapd", "vmovdqa", "vmovdqa32", "vmovdqa64", "vmovntdq",
               "vmovntps", "vmovntpd", "vmovntdqa"}
# What only AVX-512 has: its mask registers (operands, and masking as in
# "{%k1}{z}"), the vector registers past 15, and the instructions that only
# an EVEX encoding gives. Other EVEX encodings print as their VEX forms do,
# and are told by their registers or masks.
AVX512_REGISTER = re.compile(r"%k[0-7]\b|%[xy]mm(1[6-9]|2[0-9]|3[01])\b")
AVX512_MNEMONIC = re.compile(
    r"k(mov|and|andn|or|xor|xnor|not|test|ortest|shiftl|shiftr|add|unpck)[bwdq]"
    r"|vpcompress|vpexpand|vcompress|vexpand|vpternlog|vpmov[bwdq]2m|vpmovm2|vpcmpu?[bwdq]$"
    r"|vpcmp(eq|ne|lt|le|nlt|nle|gt|ge)u[bwdq]|vmovdqu(8|16|32|64)|vmovdqa(32|64)"
    r"|vpmovu?s?[wdq][bwd]$|vperm[bw]$|vpermt2|vpermi2|vptestn?m|vpblendm"
    r"|v(insert|extract)[if](32x4|32x8|64x2|64x4)|vshuf[if](32x4|64x2)|vpro[lr]"
    r"|vps(ll|rl|ra)vw|vpsraq|vpopcnt|vpsh[lr]d|valign[dq]|vpbroadcastm|vpmultishiftqb"
    r"|vpconflict|vplzcnt|vpabsq|vp(max|min)[su]q|vpmullq")
STACK_OPERAND = re.compile(r"\(%[er]?(sp|bp)\)")
# GNU objdump writes "and $0xfffffff0,%esp", llvm-objdump "andl $-16, %esp".
STACK_ALIGNING = re.compile(r"^and[lq]?\s+\$(0xf+[ec]?0|-(16|32|64)),\s*%[er]?sp")
# The stack alignment each format's programs are promised, where that is
# less than their vector instructions may need.
STACK_PROMISES = {"pei-i386": 4, "pe-i386": 4, "elf32-i386": 4, "pei-x86-64": 16}

# objdump -h: "  0 .text  0003a250  00401000  00401000  00000600  2**2", its
# flags on the next line; llvm-objdump (CMake's objdump for clang):
# " 16 .text  000cfd3e 000000000002b2b0 TEXT".
SECTION = re.compile(r"^\s*(\d+)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+"
                     r"\s+2\*\*\d+$")
LLVM_SECTION = re.compile(r"^\s*(\d+)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)(.*)$")
# objdump -t of a PE/COFF file: the value is an offset into section number
# sec, counted from 1.
COFF_SYMBOL = re.compile(r"^\[\s*\d+\]\(sec\s+(-?\d+)\)\(fl 0x[0-9a-f]+\)\(ty\s+([0-9a-f]+)\)"
                         r"\(scl\s+-?\d+\) \(nx \d+\) 0x([0-9a-f]+) (.*)$")
COFF_FUNCTION_TYPE = 0x20
# objdump -t of an ELF file: address, seven flag characters (the last F for
# a function), section, size, name.
ELF_SYMBOL = re.compile(r"^([0-9a-f]+) (.{7}) (\S+)\t([0-9a-f]+) +(.*)$")
ELF_VISIBILITY = re.compile(r"^\.(hidden|protected|internal) ")
# "  401000:\tpush   %ebp"; llvm-objdump: "   2b000:      \tsubq\t$8, %rsp".
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+(.*)$")

Section = namedtuple("Section", "index name start end code")
Function = namedtuple("Function", "start end names")


def level_needed(mnemonic, operands):
    if ("%zmm" in operands or AVX512_REGISTER.search(operands) or AVX512_MNEMONIC.match(mnemonic)):
        return "avx512"
    # pextrw to a register is SSE2's; to memory it is an SSE4.1 encoding.
    if mnemonic == "pextrw" and "(" in operands:
        return "sse41"
    for level, (_, instructions) in LEVELS.items():
        if in_table(mnemonic, instructions):
            return level
    if mnemonic.startswith("v") or "%ymm" in operands:
        return "avx2"
    if "%xmm" in operands or re.search(r"%mm[0-7]", operands):
        return "sse2"
    return "none"


def in_table(mnemonic, instructions):
    # llvm-objdump adds the operand size to general-register instructions:
    # popcntl, shlxq.
    return mnemonic in instructions or (mnemonic[-1:] in ("w", "l", "q")
                                        and mnemonic[:-1] in instructions)


def level_ranks(levels):
    """Where each level stands for this build: levels, lowest first, are
    the build's own; a level it does not name stands just below the lowest
    of them that builds on it, so that its instructions are allowed there
    and above and caught below: the x86-64 copies for AVX2 and AVX-512 use
    POPCNT, which their CPU questions ask for, in a build with no copy at
    sse41. A level that none of them builds on stands above them all: no
    copy of this build was compiled for it, nor asks the CPU for it, so its
    instructions are caught in every function."""
    # Two apart, so that a level the build does not name fits between.
    ranks = {level: 2 * index for index, level in enumerate(levels)}
    for level in LEVELS:
        if level in ranks:
            continue
        above = [ranks[named] for named in levels if level in built_on(named)]
        ranks[level] = min(above) - 1 if above else 2 * len(levels)
    return ranks


def built_on(level):
    """The levels that level builds on, all the way down."""
    found = []
    while LEVELS[level][0]:
        level = LEVELS[level][0]
        found.append(level)
    return found


def read_levels(text):
    """The build's levels from --levels, lowest first; a ValueError says
    what is wrong with them."""
    levels = tuple(text.split(","))
    unknown = [level for level in levels if level not in LEVELS]
    if unknown:
        raise ValueError(f"unknown level {', '.join(unknown)} (known: {', '.join(LEVELS)})")
    if len(set(levels)) != len(levels):
        raise ValueError(f"a level is named twice in {text}")
    # Every instruction without an extension needs none: a level below it
    # would hold back the whole program.
    if "none" in levels[1:]:
        raise ValueError(f"none must come first, if named: {text}")
    return levels


def needs_aligned_stack(mnemonic, operands):
    if not STACK_OPERAND.search(operands):
        return False
    if mnemonic.startswith("v"):
        return mnemonic in ALIGNED_VEX
    # General registers, x87 and MMX take any address.
    return "%xmm" in operands and not ANY_ADDRESS.fullmatch(mnemonic)


def stack_alignment_needed(mnemonic, operands):
    """The alignment in bytes that the instruction needs of its stack
    operand: that of its vector register, or 0 for none."""
    if not needs_aligned_stack(mnemonic, operands):
        return 0
    return 64 if "%zmm" in operands else 32 if "%ymm" in operands else 16


def read_sections(headers):
    sections = []
    lines = headers.splitlines()
    for number, line in enumerate(lines):
        match = SECTION.match(line)
        if match:
            flags = lines[number + 1] if number + 1 < len(lines) else ""
        else:
            match = LLVM_SECTION.match(line)
            flags = match.group(5).replace("TEXT", "CODE") if match else ""
        if match:
            start = int(match.group(4), 16)
            sections.append(Section(int(match.group(1)), match.group(2), start,
                                    start + int(match.group(3), 16), "CODE" in flags))
    return sections


def read_functions(headers, symbols):
    """The functions of the program, sorted by address, from objdump -h and -t."""
    sections = read_sections(headers)
    by_index = {section.index: section for section in sections}
    by_name = {section.name: section for section in sections}
    placed = []  # (section, address, size or 0 when not known, name, is a function)
    for line in symbols.splitlines():
        match = COFF_SYMBOL.match(line)
        if match:
            section = by_index.get(int(match.group(1)) - 1)
            if section:
                placed.append((section, section.start + int(match.group(3), 16), 0,
                               match.group(4),
                               int(match.group(2), 16) & 0x30 == COFF_FUNCTION_TYPE))
            continue
        match = ELF_SYMBOL.match(line)
        if match and match.group(3) in by_name:
            placed.append((by_name[match.group(3)], int(match.group(1), 16),
                           int(match.group(4), 16), ELF_VISIBILITY.sub("", match.group(5)),
                           match.group(2)[6] == "F"))

    # Where no size is given, a function ends where the next symbol starts:
    # the next function, or the data the linker put after it.
    starts = {}
    for section, address, _, _, _ in placed:
        starts.setdefault(section.index, set()).add(address)
    starts = {index: sorted(addresses) for index, addresses in starts.items()}
    functions = {}
    for section, address, size, name, is_function in placed:
        if not is_function or not section.code:
            continue
        if size:
            end = address + size
        else:
            later = starts[section.index]
            following = bisect.bisect_right(later, address)
            end = later[following] if following < len(later) else section.end
        start, known_end, names = functions.get(address, (address, end, []))
        functions[address] = Function(start, max(end, known_end), names + [name])
    return [functions[address] for address in sorted(functions)]


def read_instructions(listing, functions):
    """Each function's instructions, from objdump -d; bytes outside every
    function are left out."""
    starts = [function.start for function in functions]
    instructions = {function.start: [] for function in functions}
    for line in listing.splitlines():
        match = INSTRUCTION.match(line)
        if not match:
            continue
        address = int(match.group(1), 16)
        index = bisect.bisect_right(starts, address) - 1
        if index < 0 or address >= functions[index].end:
            continue
        words = match.group(2).split()
        while words and words[0] in PREFIXES:
            words = words[1:]
        if words:
            instructions[functions[index].start].append((words[0], " ".join(words[1:])))
    return instructions


def owner_pattern(namespace):
    """Matches the names of the functions in namespace. A function template's
    name starts with its return type, "void vostrel::avx2::f<true>(...)",
    which may be a vector type: "long long __vector(4) vostrel::avx2::...",
    as an unoptimised build keeps such templates out of line."""
    return re.compile(r"^(?:(?:[^(<]|__vector\(\d+\))* )?" + re.escape(namespace))


def find_problems(headers, symbols, listing, levels, baseline, copies):
    """levels: the build's, lowest first; copies: NAMESPACE:: -> LEVEL.
    Returns the problems, and what was read."""
    ranks = level_ranks(levels)
    promised = next((alignment for name, alignment in STACK_PROMISES.items()
                     if f"file format {name}" in headers), None)
    functions = read_functions(headers, symbols)
    instructions = read_instructions(listing, functions)
    patterns = [(owner_pattern(ns), ns) for ns in copies]

    problems = []
    # Without main, the symbol table was not read as it should be (or the
    # program was stripped), and finding nothing would prove nothing.
    if not any("main" in function.names for function in functions):
        problems.append("no function main among the program's function symbols: "
                        "stripped, or a symbol table this check cannot read")
    used = {ns: set() for ns in copies}
    for function in sorted(functions, key=lambda function: sorted(function.names)):
        name = sorted(function.names)[0]
        owners = {next((ns for pattern, ns in patterns if pattern.match(alias)), None)
                  for alias in function.names}
        # Folded code that is also reached outside a copy gets the stricter level.
        allowed = min((copies[owner] if owner else baseline for owner in owners),
                      key=ranks.get)
        worst = "none"
        for mnemonic, operands in instructions[function.start]:
            needed = level_needed(mnemonic, operands)
            if ranks[needed] > ranks[worst]:
                worst = needed
            if ranks[needed] > ranks[allowed]:
                problems.append(f"{name} uses {mnemonic} {operands} ({needed}), "
                                f"allowed {allowed}")
                break
        for owner in owners - {None}:
            used[owner].add(worst)
        if promised:
            aligned = [(m, o) for m, o in instructions[function.start]
                       if stack_alignment_needed(m, o) > promised]
            aligning = any(STACK_ALIGNING.match(f"{m} {o}")
                           for m, o in instructions[function.start])
            if aligned and not aligning:
                problems.append(f"{name} needs an aligned stack ({aligned[0][0]} "
                                f"{aligned[0][1]}) but does not align it")
    # A copy uses its level where a function of it needs that or more: one
    # that needs more was named above already.
    for namespace, level in copies.items():
        if all(ranks[worst] < ranks[level] for worst in used[namespace]):
            problems.append(f"no function of {namespace} uses {level} instructions")
    return problems, promised, len(functions)


# An AArch64 operand that names a NEON vector register by its lanes.
NEON_REGISTER = re.compile(r"\bv[0-9]+\.(?:16b|8b|8h|4h|4s|2s|2d)\b")


def find_vector_step(headers, symbols, listing, namespace):
    """The functions of namespace whose instructions work on NEON vector
    registers, by name: where the step is NEON, its scans must show it."""
    functions = read_functions(headers, symbols)
    instructions = read_instructions(listing, functions)
    pattern = owner_pattern(namespace)
    found = []
    for function in functions:
        if any(pattern.match(name) for name in function.names) and any(
                NEON_REGISTER.search(operands) for _, operands in instructions[function.start]):
            found.append(sorted(function.names)[0])
    return found


def objdump(tool, *arguments):
    return subprocess.run([tool, *arguments], check=True, capture_output=True,
                          text=True).stdout


# --self-test: a 32-bit PE program whose .text holds an exception table
# between two functions, and a 64-bit ELF program with bytes after a
# function's end that belong to no function, as GNU objdump and as
# llvm-objdump write it. Each case changes one thing.
PE_HEADERS = """
prog.exe:     file format pei-i386

Sections:
Idx Name          Size      VMA       LMA       File off  Algn
  0 .text         00000100  00401000  00401000  00000400  2**2
                  CONTENTS, ALLOC, LOAD, READONLY, CODE, DATA
  1 .rdata        00000100  00402000  00402000  00000600  2**2
                  CONTENTS, ALLOC, LOAD, READONLY, DATA
"""
PE_SYMBOLS = """
SYMBOL TABLE:
[  0](sec  1)(fl 0x00)(ty   20)(scl   2) (nx 0) 0x00000000 {main}
[  1](sec  1)(fl 0x00)(ty   20)(scl   2) (nx 1) 0x00000020 vostrel::{copy}::scan(char const*)
AUX tagndx 0 ttlsiz 0x0 lnnos 0 next 0
[  3](sec  1)(fl 0x00)(ty    0)(scl   3) (nx 1) 0x00000040 .gcc_except_table
AUX scnlen 0x20 nreloc 0 nlnno 0
[  5](sec  1)(fl 0x00)(ty   20)(scl   3) (nx 0) 0x00000060 {helper}
[  6](sec  2)(fl 0x00)(ty   20)(scl   3) (nx 0) 0x00000000 not_code
"""
PE_LISTING = """
prog.exe:     file format pei-i386

Disassembly of section .text:

00401000 <{main}>:
  401000:\tpush   %ebp
  401001:\tret

00401020 <vostrel::{copy}::scan(char const*)>:
  401020:\tpush   %ebp
  401021:\t{align}
  401024:\t{step}
  401028:\tmovaps %xmm0,0x10(%esp)
  40102d:\tret

00401040 <.gcc_except_table>:
  401040:\tpaddw  (%ecx),%mm0
  401043:\tvpaddb %ymm1,%ymm2,%ymm0
  401047:\tmovaps %xmm0,(%esp)

00401060 <{helper}>:
  401060:\t{body}
  401061:\tret
"""
ELF_HEADERS = """
prog:     file format elf64-x86-64

Sections:
Idx Name          Size      VMA               LMA               File off  Algn
 14 .text         00000100  0000000000001100  0000000000001100  00001100  2**4
                  CONTENTS, ALLOC, LOAD, READONLY, CODE
"""
ELF_SYMBOLS = """
SYMBOL TABLE:
0000000000001100 g     F .text\t0000000000000010              {main}
0000000000001110 l     F .text\t0000000000000010             vostrel::{copy}::scan() [clone .isra.0]
0000000000001120 g     F .text\t0000000000000008              .hidden {helper}
0000000000000000       F *UND*\t0000000000000000              memchr@GLIBC_2.2.5
"""
ELF_LISTING = """
prog:     file format elf64-x86-64

Disassembly of section .text:

0000000000001100 <{main}>:
    1100:\tpaddb  %xmm1,%xmm0
    1104:\tret

0000000000001110 <vostrel::{copy}::scan() [clone .isra.0]>:
    1110:\tvpaddb %ymm1,%ymm2,%ymm0
    1114:\tret

0000000000001120 <{helper}>:
    1120:\t{body}
    1121:\tret
    1128:\tvpaddb %ymm1,%ymm2,%ymm0
"""
LLVM_HEADERS = """
prog:\tfile format elf64-x86-64

Sections:
Idx Name          Size     VMA              Type
  0               00000000 0000000000000000
 14 .text         00000100 0000000000001100 TEXT
 15 .rodata       00000100 0000000000001200 DATA
"""
LLVM_SYMBOLS = """
SYMBOL TABLE:
0000000000001100 g     F .text\t0000000000000010 {main}
0000000000001110 l     F .text\t0000000000000010 vostrel::{copy}::scan()
0000000000001120 g     F .text\t0000000000000008 .hidden {helper}
"""
LLVM_LISTING = """
prog:\tfile format elf64-x86-64

Disassembly of section .text:

0000000000001100 <{main}>:
    1100:      \tpaddb\t%xmm1, %xmm0
    1104:      \tretq

0000000000001110 <vostrel::{copy}::scan()>:
    1110:      \tpopcntq\t%rax, %rbx
    1115:      \tshlxq\t%rax, %rbx, %rcx
    111a:      \tretq

0000000000001120 <{helper}>:
    1120:      \t{body}
    1121:      \tretq
    1128:      \tvpaddb\t%ymm1, %ymm2, %ymm0
"""
# The same program as a 64-bit PE, which is promised a stack of 16 bytes:
# the copy's stack slot is 32 bytes wide ({spill}).
PE64_HEADERS = PE_HEADERS.replace("pei-i386", "pei-x86-64")
PE64_SYMBOLS = PE_SYMBOLS
PE64_LISTING = (PE_LISTING.replace("pei-i386", "pei-x86-64").replace("%esp", "%rsp")
                .replace("%ebp", "%rbp").replace("movaps %xmm0,0x10(%rsp)", "{spill}"))
# Each program's baseline level and its copy's name.
PROGRAMS = {
    "pe64": (PE64_HEADERS, PE64_SYMBOLS, PE64_LISTING, "sse2", "avx2"),
    "pe": (PE_HEADERS, PE_SYMBOLS, PE_LISTING, "none", "sse2"),
    "elf": (ELF_HEADERS, ELF_SYMBOLS, ELF_LISTING, "sse2", "avx2"),
    "llvm": (LLVM_HEADERS, LLVM_SYMBOLS, LLVM_LISTING, "sse2", "avx2"),
}
# --levels of a build with a copy at every level, and of one with none at
# sse41, whose avx2 copy must still be allowed POPCNT.
ALL_LEVELS = "none,sse2,sse41,avx2,avx512"
NO_SSE41 = "none,sse2,avx2,avx512"
SELF_TESTS = [
    # (program, what is changed, placeholders changed, --levels, copy's
    #  level, the problem that must be found, or None)
    ("pe", "nothing", {}, ALL_LEVELS, "sse2", None),
    ("pe", "an outside function with SSE", {"{body}": "paddb  %xmm1,%xmm0"}, ALL_LEVELS,
     "sse2", "helper() uses paddb %xmm1,%xmm0 (sse2), allowed none"),
    ("pe", "a copy below its level", {}, ALL_LEVELS, "avx2",
     "no function of vostrel::sse2:: uses avx2 instructions"),
    ("pe", "the copy's stack left unaligned", {"{align}": "nop"}, ALL_LEVELS, "sse2",
     "vostrel::sse2::scan(char const*) needs an aligned stack (movaps %xmm0,0x10(%esp)) "
     "but does not align it"),
    ("pe", "a template outside the copy",
     {"{helper}": "void vostrel::f<true>()", "{body}": "pxor   %xmm0,%xmm0"}, ALL_LEVELS, "sse2",
     "void vostrel::f<true>() uses pxor %xmm0,%xmm0 (sse2), allowed none"),
    ("pe", "a template in the copy",
     {"{helper}": "void vostrel::sse2::f<true>()", "{body}": "pxor   %xmm0,%xmm0"}, ALL_LEVELS,
     "sse2", None),
    ("pe", "a template in the copy that returns a vector",
     {"{helper}": "long long __vector(2) vostrel::sse2::f<true>(char)",
      "{body}": "pxor   %xmm0,%xmm0"}, ALL_LEVELS, "sse2", None),
    ("pe", "a template outside the copy that returns a vector",
     {"{helper}": "long long __vector(2) vostrel::f<true>(char)",
      "{body}": "pxor   %xmm0,%xmm0"}, ALL_LEVELS, "sse2",
     "long long __vector(2) vostrel::f<true>(char) uses pxor %xmm0,%xmm0 (sse2), allowed none"),
    # SSSE3 and SSE4.1 name the %xmm registers as SSE2 does: allowed from
    # the sse41 copy up, caught below it.
    ("pe", "an SSSE3 shuffle in an sse41 copy",
     {"{copy}": "sse41", "{step}": "pshufb %xmm1,%xmm0"}, ALL_LEVELS, "sse41", None),
    ("pe", "an SSSE3 shuffle in an sse2 copy", {"{step}": "pshufb %xmm1,%xmm0"}, ALL_LEVELS,
     "sse2", "vostrel::sse2::scan(char const*) uses pshufb %xmm1,%xmm0 (sse41), allowed sse2"),
    ("pe", "an SSE4.1 test outside an sse41 copy",
     {"{copy}": "sse41", "{step}": "pmaddubsw %xmm1,%xmm0", "{body}": "ptest  %xmm1,%xmm0"},
     ALL_LEVELS, "sse41", "helper() uses ptest %xmm1,%xmm0 (sse41), allowed none"),
    # In a 64-bit PE program an aligned 16-byte slot needs nothing, a 32- or
    # 64-byte one an aligning function.
    ("pe64", "an aligned 16-byte slot, the stack not aligned",
     {"{align}": "nop", "{step}": "vpaddb %ymm1,%ymm2,%ymm0", "{spill}": "movaps %xmm0,0x10(%rsp)"},
     ALL_LEVELS, "avx2", None),
    ("pe64", "an aligned 32-byte slot, the stack aligned",
     {"{align}": "and    $0xffffffffffffffe0,%rsp", "{step}": "vpaddb %ymm1,%ymm2,%ymm0",
      "{spill}": "vmovdqa %ymm0,0x20(%rsp)"}, ALL_LEVELS, "avx2", None),
    ("pe64", "an aligned 32-byte slot, the stack not aligned",
     {"{align}": "nop", "{step}": "vpaddb %ymm1,%ymm2,%ymm0",
      "{spill}": "vmovdqa %ymm0,0x20(%rsp)"}, ALL_LEVELS, "avx2",
     "vostrel::avx2::scan(char const*) needs an aligned stack (vmovdqa %ymm0,0x20(%rsp)) "
     "but does not align it"),
    ("pe64", "an aligned 64-byte slot, the stack not aligned",
     {"{align}": "nop", "{copy}": "avx512", "{step}": "vpaddb %zmm1,%zmm2,%zmm0",
      "{spill}": "vmovdqa64 %zmm0,0x40(%rsp)"}, ALL_LEVELS, "avx512",
     "vostrel::avx512::scan(char const*) needs an aligned stack (vmovdqa64 %zmm0,0x40(%rsp)) "
     "but does not align it"),
    ("pe64", "an unaligned 32-byte slot, the stack not aligned",
     {"{align}": "nop", "{step}": "vpaddb %ymm1,%ymm2,%ymm0",
      "{spill}": "vmovdqu %ymm0,0x20(%rsp)"}, ALL_LEVELS, "avx2", None),
    ("elf", "nothing", {}, ALL_LEVELS, "avx2", None),
    ("elf", "an outside function with AVX2", {"{body}": "shlx   %rax,%rbx,%rcx"}, ALL_LEVELS,
     "avx2", "helper() uses shlx %rax,%rbx,%rcx (avx2), allowed sse2"),
    ("elf", "an outside function with POPCNT", {"{body}": "popcnt %rax,%rbx"}, ALL_LEVELS,
     "avx2", "helper() uses popcnt %rax,%rbx (sse41), allowed sse2"),
    ("elf", "no main", {"{main}": "start"}, ALL_LEVELS, "avx2", "no function main"),
    ("elf", "an outside function with AVX-512", {"{body}": "vpcompressb %zmm1,%zmm0{%k1}{z}"},
     ALL_LEVELS, "avx2", "helper() uses vpcompressb %zmm1,%zmm0{%k1}{z} (avx512), allowed sse2"),
    ("elf", "an outside function with an AVX-512 mask", {"{body}": "kmovq  %k1,%rax"},
     ALL_LEVELS, "avx2", "helper() uses kmovq %k1,%rax (avx512), allowed sse2"),
    # A level the build does not name: below the lowest named level that
    # builds on it, or above them all where none does.
    ("elf", "an outside function with POPCNT, no sse41 level", {"{body}": "popcnt %rax,%rbx"},
     NO_SSE41, "avx2", "helper() uses popcnt %rax,%rbx (sse41), allowed sse2"),
    ("pe", "an SSSE3 shuffle in an sse2 copy, no sse41 level",
     {"{step}": "pshufb %xmm1,%xmm0"}, NO_SSE41, "sse2",
     "vostrel::sse2::scan(char const*) uses pshufb %xmm1,%xmm0 (sse41), allowed sse2"),
    ("elf", "an AVX-512 mask in the avx2 copy, no avx512 level",
     {"{helper}": "vostrel::avx2::g()", "{body}": "kmovq  %k1,%rax"}, "none,sse2,avx2", "avx2",
     "vostrel::avx2::g() uses kmovq %k1,%rax (avx512), allowed avx2"),
    ("llvm", "nothing", {}, ALL_LEVELS, "avx2", None),
    ("llvm", "POPCNT in the avx2 copy, no sse41 level", {}, NO_SSE41, "avx2", None),
    ("llvm", "an outside function with BMI2", {"{body}": "shlxq\t%rax, %rbx, %rcx"},
     ALL_LEVELS, "avx2", "helper() uses shlxq %rax, %rbx, %rcx (avx2), allowed sse2"),
]

ALIGNMENT_CASES = [
    ("movaps", "%xmm0,0x10(%esp)", True),
    ("paddb", "(%esp),%xmm0", True),
    ("movups", "%xmm0,0x10(%esp)", False),
    ("vmovdqa", "%ymm0,(%esp)", True),
    ("vpaddb", "(%esp),%ymm1,%ymm0", False),
    ("blsr", "0x10(%esp),%eax", False),
    ("popcntl", "4(%esp), %eax", False),
    ("paddb", "(%ecx),%xmm0", False),
    # Legacy SSE faults on an unaligned 16-byte operand, whatever level the
    # instruction is of; a narrower one, or MMX's, may be anywhere.
    ("ptest", "(%esp),%xmm0", True),
    ("pminsd", "0x10(%esp),%xmm0", True),
    ("pmovzxbw", "(%esp),%xmm0", False),
    ("pmovzxbw", "0x8(%esp), %xmm1", False),
    ("pinsrd", "$0x1,(%esp),%xmm0", False),
    ("addss", "(%esp),%xmm0", False),
    ("pcmpistri", "$0x0,(%esp),%xmm0", False),
    ("paddb", "(%esp),%mm0", False),
]

# What a lone instruction is told to need, where its mnemonic must win over
# its registers, or its operands decide.
LEVEL_CASES = [
    ("pshufb", "%mm1,%mm0", "sse41"),
    ("popcntl", "%eax, %ecx", "sse41"),
    ("fisttpl", "0x8(%esp)", "sse41"),
    ("pextrw", "$0x1,%xmm0,%eax", "sse2"),
    ("pextrw", "$0x1,%xmm0,(%eax)", "sse41"),
    ("mfence", "", "sse2"),
    ("crc32l", "%ecx,%eax", "avx2"),
    ("vpshufb", "%xmm1,%xmm2,%xmm0", "avx2"),
    ("tzcnt", "%eax,%eax", "none"),
]

# --levels as the build may write them, and what is refused.
LEVEL_ORDERS = [
    (ALL_LEVELS, None),
    (NO_SSE41, None),
    ("none", None),
    ("none,sse2,sse3", "unknown level sse3"),
    ("none,sse2,avx2,sse2", "a level is named twice"),
    ("sse2,none,avx2", "none must come first"),
]


def self_test():
    failures = 0
    for program, change, placeholders, levels, level, expected in SELF_TESTS:
        *texts, baseline, copy = PROGRAMS[program]
        values = {"{main}": "main", "{align}": "and    $0xfffffff0,%esp", "{helper}": "helper()",
                  "{body}": "nop", "{copy}": copy, "{step}": "paddb  %xmm1,%xmm0",
                  "{spill}": "nop",
                  **placeholders}
        for placeholder, value in values.items():
            texts = tuple(text.replace(placeholder, value) for text in texts)
        problems, _, _ = find_problems(*texts, read_levels(levels), baseline,
                                       {f"vostrel::{values['{copy}']}::": level})
        if expected is None:
            good = not problems
        else:
            good = len(problems) == 1 and problems[0].startswith(expected)
        if not good:
            failures += 1
            print(f"{program}, {change}: expected {expected or 'no problem'}, got {problems}")
    # Which stack operands need alignment, one instruction at a time.
    for mnemonic, operands, expected in ALIGNMENT_CASES:
        if needs_aligned_stack(mnemonic, operands) != expected:
            failures += 1
            print(f"{mnemonic} {operands}: expected {'an' if expected else 'no'} aligned stack")
    for mnemonic, operands, expected in LEVEL_CASES:
        if level_needed(mnemonic, operands) != expected:
            failures += 1
            print(f"{mnemonic} {operands}: expected {expected}, "
                  f"got {level_needed(mnemonic, operands)}")
    for text, expected in LEVEL_ORDERS:
        try:
            read_levels(text)
            refused = None
        except ValueError as error:
            refused = str(error)
        if (refused is None) != (expected is None) or (refused and
                                                      not refused.startswith(expected)):
            failures += 1
            print(f"--levels {text}: expected {expected or 'accepted'}, "
                  f"got {refused or 'accepted'}")
    cases = len(SELF_TESTS) + len(ALIGNMENT_CASES) + len(LEVEL_CASES) + len(LEVEL_ORDERS)
    print(f"{cases - failures} passed, {failures} failed")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("--objdump")
    parser.add_argument("--program")
    parser.add_argument("--levels", help="the build's levels, lowest first, by commas")
    parser.add_argument("--baseline")
    parser.add_argument("--copy", action="append", default=[], metavar="NAMESPACE=LEVEL")
    parser.add_argument("--neon-step", metavar="NAMESPACE",
                        help="instead: check that NAMESPACE's scans use NEON registers")
    options = parser.parse_args()
    if options.self_test:
        return self_test()
    if options.objdump and not shutil.which(options.objdump):
        # Another package's (binutils, or llvm for clang's objdump), gone
        # since the build was configured: CTest counts status 77 as skipped.
        print(f"skipped: {options.objdump} is not installed, so the program cannot be read")
        return 77
    if options.neon_step and options.objdump and options.program:
        headers = objdump(options.objdump, "-h", options.program)
        symbols = objdump(options.objdump, "-t", "-C", options.program)
        listing = objdump(options.objdump, "-d", "-C", "--no-show-raw-insn", options.program)
        found = find_vector_step(headers, symbols, listing, options.neon_step + "::")
        if not found:
            print(f"no function of {options.neon_step} uses a NEON register")
            return 1
        print(f"NEON registers in {', '.join(found)}")
        return 0
    if not (options.objdump and options.program and options.levels and options.baseline):
        parser.error("--objdump, --program, --levels and --baseline are needed")
    try:
        levels = read_levels(options.levels)
    except ValueError as error:
        parser.error(f"--levels: {error}")
    copies = {}
    for pair in options.copy:
        namespace, level = pair.split("=")
        if level not in levels:
            parser.error(f"--copy {pair}: {level} is not among --levels")
        copies[namespace + "::"] = level
    if options.baseline not in levels:
        parser.error(f"--baseline {options.baseline} is not among --levels")

    headers = objdump(options.objdump, "-h", options.program)
    symbols = objdump(options.objdump, "-t", "-C", options.program)
    listing = objdump(options.objdump, "-d", "-C", "--no-show-raw-insn", options.program)
    problems, promised, read = find_problems(headers, symbols, listing, levels,
                                             options.baseline, copies)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    for namespace, level in copies.items():
        print(f"{namespace}: {level}; ", end="")
    print(f"everything else: {options.baseline}; {read} functions read", end="")
    print(f"; every stack slot aligned past the promised {promised} bytes is aligned by its "
          "function" if promised else "")
    return 0


if __name__ == "__main__":
    sys.exit(main())

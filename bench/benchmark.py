#!/usr/bin/env python3
"""Throughput and memory benchmark for vostrel.

    benchmark.py --program build/release/vostrel [--compare OTHER]... [--size-mib 256] [--runs 5]

Builds, in a temporary folder, an input made mostly of resource scripts
(generated menus, dialogs and string tables, the project's own scripts in
tests/fixtures and, when it exists, the corpus folder's; CRLF and LF line
ends) with a tenth of awkward input (long lines, lone CRs, zero
bytes, bytes 0x80 to 0xFF, long digit runs). Then, in one run and as the
median of several rounds taken in turns, it times vostrel on it beside `wc -l` (a memchr line scan, the floor
for a program that must look at every line) and `cat` to /dev/null, measures
vostrel's peak resident memory on 1 MiB and on the whole input, and times a
run on a small file beside `cat` of it.

It also times vostrel on a UTF-16LE form of that input, of the same size in
bytes (each byte of the input made one code unit).

--compare (repeatable) times other builds of vostrel on the same input, for a before
and after in one run. --ratio NEW OLD (repeatable) sets two of the programs
timed (--program, --compare or --windows paths, as given) against each other
on every input: the median of the rounds' NEW/OLD, wall and user CPU time.
The programs take turns in a round, in the reverse order every other round.
"""

import argparse
import hashlib
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024


# --- the input ---------------------------------------------------------------

WORDS = ("File", "Open", "Save", "Close", "Exit", "Edit", "Copy", "Paste", "Find",
         "Replace", "Help", "About", "Options", "Key", "Passphrase", "Agent",
         "Session", "Window", "Connection", "Proxy", "Terminal", "Logging")


def _label(rng):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3)))


def menu(rng, ident):
    lines = [f"{ident} MENU DISCARDABLE", "BEGIN",
             f'    POPUP "&{rng.choice(WORDS)}"', "    BEGIN"]
    for item in range(rng.randint(3, 12)):
        if rng.random() < 0.15:
            lines.append("        MENUITEM SEPARATOR")
        else:
            lines.append(f'        MENUITEM "&{_label(rng)}...\\tCtrl+{chr(65 + item)}",'
                         f" IDM_{rng.choice(WORDS).upper()}_{item}")
    lines += ["    END", "END", ""]
    return lines


def dialog(rng, ident):
    width, height = rng.randint(100, 400), rng.randint(60, 300)
    lines = [f"{ident} DIALOG DISCARDABLE 0, 0, {width}, {height}",
             "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU",
             f'CAPTION "{_label(rng)}"', 'FONT 8, "MS Shell Dlg"', "BEGIN"]
    for control in range(rng.randint(4, 16)):
        kind = rng.choice(("LTEXT", "CTEXT", "EDITTEXT", "PUSHBUTTON", "CONTROL"))
        x, y = rng.randint(0, width), rng.randint(0, height)
        if kind == "EDITTEXT":
            lines.append(f"    EDITTEXT {100 + control}, {x}, {y}, 120, 12, ES_AUTOHSCROLL")
        elif kind == "CONTROL":
            lines.append(f'    CONTROL "{_label(rng)}", {100 + control}, "Button",'
                         f" BS_AUTOCHECKBOX | WS_TABSTOP, {x}, {y}, 80, 10")
        else:
            lines.append(f'    {kind} "{_label(rng)}", {100 + control}, {x}, {y}, 40, 14')
    lines += ["END", ""]
    return lines


def string_table(rng, ident):
    lines = ["STRINGTABLE DISCARDABLE", "BEGIN"]
    for entry in range(rng.randint(4, 20)):
        lines.append(f'    IDS_{rng.choice(WORDS).upper()}_{entry} "{_label(rng)} {_label(rng)}"')
    lines += ["END", ""]
    return lines


def awkward(rng):
    """Input a resource compiler never writes."""
    kind = rng.randrange(5)
    if kind == 0:  # a line far longer than a piece, digits scattered in it
        return b"".join(rng.choice((b"x", b"y ", b"7", b", ")) for _ in range(
            rng.randint(600, 3000))) + b"\n"
    if kind == 1:  # lone carriage returns
        return b"1\r2\r\rthree\r4\n\r\r\n"
    if kind == 2:  # zero bytes, digits after them
        return b"12\x0034\n\x00\x00 99\n5\x006\r\n"
    if kind == 3:  # bytes 0x80 to 0xFF
        return bytes(rng.randrange(0x80, 0x100) for _ in range(rng.randint(10, 80))) + b" 42\n"
    # long digit runs, over the 32-bit limit
    return b"".join(b"%d" % rng.randrange(10 ** 12) for _ in range(rng.randint(1, 40))) + b"\n"


def script_paths(folders):
    """The resource scripts in those of folders that exist, but for UTF-16
    ones: as bytes, their zero bytes and 0x1A bytes would cut the input."""
    paths = [os.path.join(folder, name) for folder in folders if os.path.isdir(folder)
             for name in sorted(os.listdir(folder)) if name.endswith(".rc")]
    utf16_marks = (b"\xff\xfe", b"\xfe\xff")
    return [path for path in paths if open(path, "rb").read(2) not in utf16_marks]


def build_unit(scripts_found, seed, size):
    """About size bytes of varied input."""
    rng = random.Random(seed)
    scripts = []
    for path in scripts_found:
        with open(path, "rb") as f:
            scripts.append(f.read().replace(b"\r\n", b"\n"))
    parts, total, awkward_bytes, ident = [], 0, 0, 100
    while total < size:
        if awkward_bytes < total // 10:
            chunk = awkward(rng)
            awkward_bytes += len(chunk)
        else:
            if scripts and rng.random() < 0.2:
                text = rng.choice(scripts)
            else:
                maker = rng.choice((menu, dialog, string_table))
                text = "\n".join(maker(rng, ident)).encode() + b"\n"
                ident += 1
            # Half of the scripts with CRLF line ends, half with LF.
            chunk = text.replace(b"\n", b"\r\n") if rng.random() < 0.5 else text
        parts.append(chunk)
        total += len(chunk)
    return b"".join(parts)


def write_input(path, scripts, size, utf16_path):
    """Writes about size bytes of input to path, and as many bytes of its
    UTF-16LE form (each byte one code unit, so half the text) to utf16_path."""
    unit = build_unit(scripts, seed=1, size=min(size, 16 * MIB))
    wide = unit.decode("latin-1").encode("utf-16-le")
    for target, data, mark in ((path, unit, b""), (utf16_path, wide, b"\xff\xfe")):
        with open(target, "wb") as f:
            f.write(mark)
            written = len(mark)
            while written < size:
                f.write(data)
                written += len(data)
    return os.path.getsize(path)


# --- measuring ---------------------------------------------------------------

# The number file the timed runs write, removed before each of them: a run
# that cuts back the one before it pays for dropping that one's pages (and on
# ext4 for writing them out at its close), several milliseconds after a run
# on a large input, and so would be charged for the program timed before it.
OUTPUT = None


def clear_output():
    if OUTPUT and os.path.exists(OUTPUT):
        os.remove(OUTPUT)


def run_measured(argv, stdout=subprocess.DEVNULL):
    """Wall time and user CPU time of one run. The user time comes from the
    kernel's account of the process and its children (wait4), which the
    kernel's copy of the input into the process does not move as it moves
    the wall time."""
    clear_output()
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=stdout, stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"benchmark: {argv[0]} exited with status {process.returncode}")
    return elapsed, usage.ru_utime


def run_once(argv, stdout=subprocess.DEVNULL):
    return run_measured(argv, stdout)[0]


def median_times(commands, runs, user=None, rounds=None):
    """Median wall time of each command over runs rounds; the commands take
    turns, so that a slow moment of the machine falls on all of them alike,
    in the reverse order every other round, as the run after another one can
    come out slower or faster whichever program it is. The median user CPU
    times go into user, a dict, when one is given; each round's wall and user
    times of each command go into rounds, as (wall, user) lists."""
    times = {name: [] for name in commands}
    user_times = {name: [] for name in commands}
    for turn in range(runs):
        order = list(commands.items())
        for name, argv in order if turn % 2 == 0 else reversed(order):
            wall, cpu = run_measured(argv)
            times[name].append(wall)
            user_times[name].append(cpu)
    if user is not None:
        user.update({name: statistics.median(seconds) for name, seconds in user_times.items()})
    if rounds is not None:
        rounds.update({name: (times[name], user_times[name]) for name in commands})
    return {name: statistics.median(seconds) for name, seconds in times.items()}


def round_ratio(new, old):
    """The median of the rounds' new / old, for two (wall, user) lists of one
    input taken in the same rounds, as text for wall and for user CPU time;
    n/a where a user time is too small to count (a run of a few milliseconds
    is counted in ticks)."""
    text = []
    for mine, theirs in zip(new, old):
        if min(theirs) <= 0:
            text.append("n/a")
            continue
        ratios = [a / b for a, b in zip(mine, theirs)]
        text.append(f"{statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f})")
    return text


def spawn_time(argv):
    """Wall time of one start of a short program, with little of Python's own
    overhead around it."""
    clear_output()
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"benchmark: {argv[0]} failed")
    return elapsed


def ratio(a, b):
    """a / b, or n/a where b is too small to measure (user times of runs of a
    few milliseconds are counted in ticks)."""
    return f"{a / b:.2f}" if b > 0 else "n/a"


GNU_TIME = "/usr/bin/time"


def peak_rss_kib(argv):
    """Peak resident memory in KiB, as GNU time -f %M reports it.

    Address-space randomisation moves the peak by up to about 200 KiB from one
    run to the next, so the program runs with it turned off where setarch
    can do that. Python cannot measure it itself: a child it starts counts
    the interpreter's own pages, tens of megabytes, up to its exec."""
    prefix = ["setarch", platform.machine(), "-R"] if shutil.which("setarch") else []
    # time is the child of setarch, so it measures the program alone.
    result = subprocess.run(prefix + [GNU_TIME, "-f", "%M"] + argv,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(result.stderr.decode().split()[-1])


def machine():
    try:
        with open("/proc/cpuinfo") as f:
            model = re.search(r"model name\s*:\s*(.*)", f.read())
        return f"{model.group(1).strip()}, {os.cpu_count()} CPUs" if model else sys.platform
    except OSError:
        return sys.platform


def main():
    global OUTPUT
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the vostrel to measure")
    parser.add_argument("--compare", action="append", default=[],
                        help="another vostrel to time beside it (repeatable)")
    parser.add_argument("--windows", action="append", default=[], metavar="EXE",
                        help="a Windows vostrel.exe to time under wine beside it (repeatable; "
                             "the first is set against vostrel as pairs taken in turn)")
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--pairs", type=int, default=15,
                        help="pairs of runs for the Windows program against vostrel")
    parser.add_argument("--no-shapes", action="store_true",
                        help="leave out the inputs of empty and short lines")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--corpus", default=os.path.join(here, "..", "..", "shared", "corpus"),
                        help="further resource scripts for the input, used when it exists")
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--small-runs", type=int, default=300)
    parser.add_argument("--rss-runs", type=int, default=5)
    parser.add_argument("--ratio", nargs=2, action="append", default=[], metavar=("NEW", "OLD"),
                        help="two of the programs timed (paths as given to --program, --compare "
                             "or --windows), set against each other on every input as the median "
                             "of the rounds' NEW/OLD, wall and user (repeatable)")
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    compares = {f"compare ({path})": [os.path.abspath(path)] for path in options.compare}
    # The label of each program by the path it was given as, for --ratio.
    labels = {options.program: "vostrel"}
    labels.update((path, f"compare ({path})") for path in options.compare)
    labels.update((path, f"wine ({path})") for path in options.windows)
    for pair in options.ratio:
        for path in pair:
            if path not in labels:
                sys.exit(f"benchmark: --ratio {path} is none of the programs timed")
    ratio_pairs = [(labels[new], labels[old]) for new, old in options.ratio]
    # Each ratio's text for each input, printed at the end.
    ratio_rows = {pair: {} for pair in ratio_pairs}
    wine = shutil.which(options.wine) if options.windows else None
    if options.windows and not wine:
        sys.exit(f"benchmark: {options.wine} is not installed, so --windows cannot run")
    for path in options.windows:
        compares[f"wine ({path})"] = [wine, os.path.abspath(path)]
    if wine:
        # One wine server for every run, so that no run pays for starting it.
        # The server beside the loader: /usr/bin/wine's is /usr/bin/wineserver,
        # /usr/lib/wine/wine64's (the 64-bit program's) /usr/lib/wine/wineserver.
        subprocess.run([os.path.join(os.path.dirname(wine), "wineserver"), "-p120"],
                       check=False)
        run_once([wine, os.path.abspath(options.windows[0])])

    fixtures = os.path.join(here, "..", "tests", "fixtures")
    scripts = script_paths([fixtures, options.corpus])
    with tempfile.TemporaryDirectory(prefix="vostrel-bench-") as folder:
        big = os.path.join(folder, "big.rc")
        big16 = os.path.join(folder, "big-utf16le.rc")
        size = write_input(big, scripts, options.size_mib * MIB, big16)
        size16 = os.path.getsize(big16)
        one_mib = os.path.join(folder, "one.rc")
        with open(big, "rb") as source, open(one_mib, "wb") as target:
            target.write(source.read(MIB))
        out = os.path.join(folder, "out.bin")
        OUTPUT = out

        # A typical small script: the corpus's pageant.rc where it is there,
        # else the project's own dialogs.
        small = os.path.join(options.corpus, "pageant.rc")
        if not os.path.exists(small):
            small = os.path.join(fixtures, "dialogs.rc")

        print(f"vostrel benchmark, {time.strftime('%Y-%m-%d')}, {machine()}")
        if not os.path.isdir(options.corpus):
            print(f"no corpus folder at {options.corpus}: the input uses the project's own "
                  "scripts alone")
        print(f"input: {size / MIB:.0f} MiB, median of {options.runs} rounds")
        commands = {"vostrel": [program, big, out]}
        for label, other in compares.items():
            commands[label] = other + [big, out]
        commands["vostrel, UTF-16LE form"] = [program, big16, out]
        for label, other in compares.items():
            commands[f"{label}, UTF-16LE form"] = other + [big16, out]
        commands["wc -l"] = ["wc", "-l", big]
        commands["cat"] = ["cat", big]
        run_once(commands["cat"])  # into the page cache
        run_once(["cat", big16])
        user, rounds = {}, {}
        median = median_times(commands, options.runs, user, rounds)
        for new, old in ratio_pairs:
            ratio_rows[(new, old)]["scripts"] = round_ratio(rounds[new], rounds[old])
            ratio_rows[(new, old)]["UTF-16LE"] = round_ratio(
                rounds[f"{new}, UTF-16LE form"], rounds[f"{old}, UTF-16LE form"])
        width = max(len(name) for name in median)
        for name, seconds in median.items():
            bytes_in = size16 if "UTF-16" in name else size
            print(f"  {name:<{width}} {seconds:8.3f} s {bytes_in / seconds / 1e6:9.0f} MB/s"
                  f", user {user[name]:7.3f} s")
        print(f"  vostrel / wc -l: {median['vostrel'] / median['wc -l']:.2f}, / cat: "
              f"{median['vostrel'] / median['cat']:.2f}")
        for label in compares:
            print(f"  {label} / vostrel: {median[label] / median['vostrel']:.2f}, "
                  f"user {ratio(user[label], user['vostrel'])}, "
                  f"/ wc -l: {median[label] / median['wc -l']:.2f}, UTF-16LE form / vostrel's: "
                  f"{median[label + ', UTF-16LE form'] / median['vostrel, UTF-16LE form']:.2f}")
        # Every build must write the same number file, byte for byte.
        reference = None
        for label, argv in [("vostrel", [program])] + list(compares.items()):
            mine = os.path.join(folder, "check.bin")
            run_once(argv + [big, mine])
            with open(mine, "rb") as f:
                written = hashlib.sha256(f.read()).hexdigest()
            reference = reference or written
            if written != reference:
                sys.exit(f"benchmark: {label} writes another number file than vostrel")
        print(f"  number files: all {1 + len(compares)} the same, sha256 {reference[:16]}...")
        if options.windows:
            # Each pair runs both right after each other, so that a slow
            # moment of the machine falls on both.
            label = f"wine ({options.windows[0]})"
            ratios = []
            for _ in range(options.pairs):
                native = run_once(commands["vostrel"])
                ratios.append(run_once(commands[label]) / native)
            print(f"  {label} / vostrel, median of {options.pairs} pairs: "
                  f"{statistics.median(ratios):.2f} (from {min(ratios):.2f} to {max(ratios):.2f})")

        if options.windows and os.path.exists(small):
            # Per byte: each program's time on half the input less its time
            # on the small script, so that wine's fixed start-up drops out.
            half = os.path.join(folder, "half.rc")
            with open(big, "rb") as source, open(half, "wb") as target:
                target.write(source.read(size // 2))
            half_size = os.path.getsize(half)
            per_byte_commands = {"vostrel": [program]}
            per_byte_commands.update((label, argv) for label, argv in compares.items()
                                     if label.startswith("wine ("))
            on_half = median_times({k: v + [half, out] for k, v in per_byte_commands.items()},
                                   options.runs)
            on_small = median_times({k: v + [small, out] for k, v in per_byte_commands.items()},
                                    options.runs)
            # The same ratio for the first Windows program taken round by
            # round, each round's four runs right after each other: the
            # difference of two medians above moves with the machine's slow
            # and fast moments, which here fall on all four runs alike.
            label = f"wine ({options.windows[0]})"
            paired = []
            for _ in range(options.pairs):
                native_half = run_once([program, half, out])
                windows_half = run_once(per_byte_commands[label] + [half, out])
                native_small = run_once([program, small, out])
                windows_small = run_once(per_byte_commands[label] + [small, out])
                paired.append((windows_half - windows_small) / (native_half - native_small))
            os.remove(half)
            native = (on_half["vostrel"] - on_small["vostrel"]) / half_size
            print(f"per byte ({half_size / MIB:.0f} MiB less {os.path.basename(small)}, "
                  f"median of {options.runs} rounds each):")
            width = max(len(name) for name in per_byte_commands)
            for name in per_byte_commands:
                cost = (on_half[name] - on_small[name]) / half_size
                print(f"  {name:<{width}} {cost * 1e9:6.3f} ns/byte, {cost / native:.2f} x vostrel's"
                      f" (start-up {on_small[name] * 1e3:.1f} ms)")
            print(f"  {label} per byte / vostrel's, median of {options.pairs} rounds of four: "
                  f"{statistics.median(paired):.2f} (from {min(paired):.2f} to {max(paired):.2f})")

        if not options.no_shapes:
            # The inputs that cost the most per byte: a piece for every byte or
            # two, as the first release's table of timings had them.
            shape_size = max(size // 4, MIB)
            shapes = {"empty lines (LF)": b"\n", "1 LF": b"1\n", "empty lines (CR LF)": b"\r\n"}
            print(f"short lines: {shape_size / MIB:.0f} MiB each, median of {options.runs} rounds")
            shape_commands = {"vostrel": [program]}
            shape_commands.update(compares)
            shape_commands["wc -l"] = ["wc", "-l"]
            timed = {name: {} for name in shape_commands}
            timed_user = {name: {} for name in shape_commands}
            path = os.path.join(folder, "shape.rc")
            for shape, line in shapes.items():
                with open(path, "wb") as f:
                    f.write(line * (shape_size // len(line)))
                user_shape, rounds_shape = {}, {}
                median_shape = median_times(
                    {k: v + [path] + ([] if k == "wc -l" else [out])
                     for k, v in shape_commands.items()}, options.runs, user_shape, rounds_shape)
                for new, old in ratio_pairs:
                    ratio_rows[(new, old)][shape] = round_ratio(rounds_shape[new],
                                                                rounds_shape[old])
                for name, seconds in median_shape.items():
                    timed[name][shape] = seconds
                    timed_user[name][shape] = user_shape[name]
            os.remove(path)
            width = max(len(name) for name in shape_commands)
            print(f"  {'':<{width}}" + "".join(f"{shape:>22}" for shape in shapes))
            for name, row in timed.items():
                print(f"  {name:<{width}}" + "".join(f"{row[shape]:20.3f} s" for shape in shapes))
                print(f"  {'  user':<{width}}" +
                      "".join(f"{timed_user[name][shape]:20.3f} s" for shape in shapes))

        # Even without randomisation the peak moves by a few 64 KiB steps from
        # run to run (the kernel maps library pages in around each fault when
        # they happen to be cached), so each input takes its smallest of
        # several runs, in turns.
        small_runs, big_runs = [], []
        if not os.access(GNU_TIME, os.X_OK):
            print(f"peak resident memory: not measured, {GNU_TIME} is missing "
                  "(apt-get install time)")
            options.rss_runs = 0
        natives = {label: argv for label, argv in compares.items() if len(argv) == 1}
        other_runs = {label: [] for label in natives}
        for _ in range(options.rss_runs):
            small_runs.append(peak_rss_kib([program, one_mib, out]))
            big_runs.append(peak_rss_kib([program, big, out]))
            for label, argv in natives.items():
                other_runs[label].append(peak_rss_kib(argv + [big, out]))
        if small_runs:
            small_rss, big_rss = min(small_runs), min(big_runs)
            print(f"peak resident memory, least of {options.rss_runs}: {small_rss} KiB on "
                  f"1 MiB (up to {max(small_runs)}), {big_rss} KiB on {size / MIB:.0f} MiB "
                  f"(up to {max(big_runs)}); difference {big_rss - small_rss} KiB")
            for label, runs in other_runs.items():
                print(f"  {label}: {min(runs)} KiB on {size / MIB:.0f} MiB (up to {max(runs)})")

        if os.path.exists(small) and options.small_runs > 0:
            mine, cats = [], []
            others = {label: [] for label in natives}
            for _ in range(options.small_runs):
                mine.append(spawn_time([program, small, out]))
                cats.append(spawn_time(["/bin/cat", small]))
                for label, argv in natives.items():
                    others[label].append(spawn_time(argv + [small, out]))
            median_mine, median_cat = statistics.median(mine), statistics.median(cats)
            print(f"small file ({os.path.basename(small)}, {os.path.getsize(small)} bytes, "
                  f"median of {options.small_runs}): "
                  f"vostrel {median_mine * 1e3:.2f} ms, cat {median_cat * 1e3:.2f} ms, "
                  f"ratio {median_mine / median_cat:.2f}")
            for label, times in others.items():
                print(f"  {label}: {statistics.median(times) * 1e3:.2f} ms")

        if ratio_pairs:
            print(f"ratios, median of the {options.runs} rounds' new / old (least-most), "
                  "wall and user:")
            for (new, old), row in ratio_rows.items():
                print(f"  {new} / {old}")
                for input_name, (wall, cpu) in row.items():
                    print(f"    {input_name:<22} wall {wall:<18} user {cpu}")


if __name__ == "__main__":
    main()

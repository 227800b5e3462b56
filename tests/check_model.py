#!/usr/bin/env python3
"""Holds the black-box tests' model (tests/blackbox/model.py) to the one
model of the conversion (tests/reference_model.cpp), through a program built
from it: the same number file for the fixtures, the fuzzer's seeds and
regressions, and generated inputs that sit on the rule's edges.

    python3 tests/check_model.py --program PATH --work DIR
"""

import argparse
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blackbox.model import model_values, records, utf16  # noqa: E402

TESTS = os.path.dirname(os.path.abspath(__file__))


def generated(count):
    """Inputs of lines from the bytes that matter: digits, zero bytes, CR,
    LF, 0x1A, high bytes; lines around the 511 cut; UTF-16 forms."""
    rng = random.Random(29)
    alphabet = b"0123456789/: a\0\n\r\x80\xb0\xff\x1a"
    for i in range(count):
        lines = []
        for _ in range(rng.randrange(1, 12)):
            length = rng.choice((rng.randrange(20), rng.randrange(505, 520),
                                 rng.randrange(1100)))
            share = rng.random()
            lines.append(bytes(rng.choice(b"0123456789") if rng.random() < share
                               else rng.choice(alphabet) for _ in range(length)))
        data = b"\n".join(lines)
        if i % 7 == 0:
            text = data.decode("latin-1") + "\u0a31\u3031 7\r\n"
            data = utf16(text, "little" if i % 2 else "big")
        yield f"generated {i}", data


def fixed_inputs():
    for folder in ("fixtures", os.path.join("fuzz", "seeds"), os.path.join("fuzz", "regressions")):
        path = os.path.join(TESTS, folder)
        for name in sorted(os.listdir(path)):
            if name.endswith(".md"):
                continue
            with open(os.path.join(path, name), "rb") as f:
                yield os.path.join(folder, name), f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--count", type=int, default=1000)
    options = parser.parse_args()
    os.makedirs(options.work, exist_ok=True)
    source = os.path.join(options.work, "in.rc")
    target = os.path.join(options.work, "out.bin")
    checked = failed = 0
    for name, data in list(fixed_inputs()) + list(generated(options.count)):
        with open(source, "wb") as f:
            f.write(data)
        subprocess.run([options.program, source, target], check=True)
        with open(target, "rb") as f:
            expected = f.read()
        checked += 1
        if records(model_values(data)) != expected:
            failed += 1
            print(f"{name}: model.py differs from the model")
    print(f"{checked - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

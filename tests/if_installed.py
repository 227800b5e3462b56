#!/usr/bin/env python3
"""Runs a command whose program is another package's, which may not be
installed, or may have gone since the build was configured: then it says
so and ends with status 77, which CTest counts as skipped.

    if_installed.py PACKAGE PROGRAM [ARGUMENTS...]
"""

import os
import shutil
import sys


def main():
    package, command = sys.argv[1], sys.argv[2:]
    program = shutil.which(command[0])
    if not program:
        print(f"skipped: {command[0]} is not installed (apt-get install {package})")
        return 77
    os.execv(program, [program] + command[1:])
    return 1


if __name__ == "__main__":
    sys.exit(main())

"""Fails when the git index holds a file that a build or a test makes:
byte code, build folders, objects, programs and packages. Every clone gets
what the index holds, and such a file belongs to one machine, one Python or
one compiler. Also fails on a tracked file that .gitignore covers, which
git would otherwise go on carrying unseen. Skips (status 77) where the
source tree is no git checkout or git is not installed."""

import argparse
import fnmatch
import shutil
import subprocess
import sys

# Made by Python, CMake, CTest, Ninja, the compilers and the packaging.
GENERATED = (
    "*/__pycache__/*", "__pycache__/*", "*.pyc", "*.pyo",
    "build/*", "*/CMakeFiles/*", "CMakeFiles/*", "CMakeCache.txt", "*/CMakeCache.txt",
    "Testing/*", "*/Testing/*", ".ninja_*", "*/.ninja_*",
    "*.o", "*.obj", "*.a", "*.so", "*.exe", "*.dll", "*.deb", "*.zip",
    "install_manifest.txt", "*/install_manifest.txt", "fuzz-found/*", "*/fuzz-found/*",
)


def tracked(source, *options):
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", *options],
                            capture_output=True, check=True)
    return [p for p in listed.stdout.decode(errors="replace").split("\0") if p]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True)
    source = parser.parse_args().source
    if not shutil.which("git"):
        print("skipped: git is not installed (apt-get install git)")
        return 77
    inside = subprocess.run(["git", "-C", source, "rev-parse", "--show-toplevel"],
                            capture_output=True, check=False)
    if inside.returncode != 0:
        reason = inside.stderr.decode(errors="replace").strip()
        print(f"skipped: git finds no index to check in {source}: {reason}")
        return 77
    made = [p for p in tracked(source) if any(fnmatch.fnmatch(p, g) for g in GENERATED)]
    ignored = tracked(source, "--cached", "--ignored", "--exclude-standard")
    for path in made:
        print(f"generated file in the git index: {path}")
    for path in ignored:
        print(f"file in the git index that .gitignore covers: {path}")
    return 1 if made or ignored else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Checks that the release carries one date: the man page's.

    check_one_date.py --man-page vostrel.1 --cpack CPACK --build-dir DIR --work DIR

The date of the man page's .TH line is the release's. The changelog the
build configured (POSIX builds) must be dated that day at 00:00 UTC; then
CPack makes the build's package into --work, with SOURCE_DATE_EPOCH unset
as a user's shell has it, and every time in it must be that moment: the
.deb's ar members and the files of its control and data archives, with the
changelog and the man page inside it dated as above; or the .zip's members,
in DOS and Unix form, and the time stamp of vostrel.exe's header. Status 77:
the .deb cannot be made here (file or dpkg-shlibdeps missing), after the
changelog was checked.
"""

import argparse
import calendar
import email.utils
import gzip
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import time
import zipfile

# Beside this file, which Python puts first on its path.
from check_windows_program import PortableExecutable, extra_fields

TITLE = re.compile(r'^\.TH \S+ \S+ (\d{4})-(\d\d)-(\d\d) ', re.MULTILINE)
CHANGELOG_TRAILER = re.compile(r"^ -- .*?  (.+)$", re.MULTILINE)
EXTENDED_TIME = 0x5455
PROBLEMS = []


def check(condition, problem):
    if not condition:
        PROBLEMS.append(problem)
    return condition


def page_day(text, what):
    """The .TH line's date as seconds since 1970 at 00:00 UTC."""
    found = TITLE.search(text)
    if not found:
        raise SystemExit(f"check_one_date: {what} has no .TH line with a YYYY-MM-DD date")
    return calendar.timegm((int(found[1]), int(found[2]), int(found[3]), 0, 0, 0))


def shown(epoch):
    return time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(epoch))


def check_changelog(text, epoch, what):
    trailer = CHANGELOG_TRAILER.search(text)
    if not check(trailer, f"{what} has no ' -- NAME <ADDRESS>  DATE' line"):
        return
    dated = email.utils.parsedate_to_datetime(trailer[1]).timestamp()
    check(dated == epoch, f"{what} is dated {trailer[1]}, not {shown(epoch)}")


def ar_members(data):
    """(name, mtime, data) of each member of a Debian package's ar archive."""
    at = 8
    while at < len(data):
        header = data[at:at + 60]
        size = int(header[48:58])
        yield (header[:16].decode().strip().rstrip("/"), int(header[16:28]),
               data[at + 60:at + 60 + size])
        at += 60 + size + size % 2


def check_deb(path, epoch):
    with open(path, "rb") as f:
        data = f.read()
    for name, mtime, member in ar_members(data):
        check(mtime == epoch, f"the .deb's member {name} is dated {shown(mtime)}")
        if ".tar" not in name:
            continue
        with tarfile.open(fileobj=io.BytesIO(member)) as tar:
            for entry in tar.getmembers():
                check(entry.mtime == epoch,
                      f"{name}: {entry.name} is dated {shown(entry.mtime)}")
                if entry.name.endswith("/changelog.gz"):
                    check_changelog(gzip.decompress(tar.extractfile(entry).read()).decode(),
                                    epoch, f"the .deb's {entry.name}")
                elif entry.name.endswith("/vostrel.1.gz"):
                    page = gzip.decompress(tar.extractfile(entry).read()).decode()
                    check(page_day(page, entry.name) == epoch,
                          f"the .deb's {entry.name} carries another date")


def check_zip(path, epoch):
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            check(info.date_time == time.gmtime(epoch)[:6],
                  f"the .zip's {info.filename} is dated {info.date_time}")
            unix = None
            at = 0
            for ident in extra_fields(info.extra):
                size = struct.unpack_from("<H", info.extra, at + 2)[0]
                if ident == EXTENDED_TIME:
                    unix = struct.unpack_from("<I", info.extra, at + 5)[0]
                at += 4 + size
            check(unix == epoch, f"the .zip's {info.filename} has the Unix time {unix}")
            if info.filename.endswith("/vostrel.exe"):
                stamp = PortableExecutable(z.read(info)).time_stamp
                check(stamp == epoch, f"vostrel.exe's header is stamped {shown(stamp)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--man-page", required=True)
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    with open(args.man_page, encoding="utf-8") as f:
        epoch = page_day(f.read(), args.man_page)
    print(f"the man page is dated {shown(epoch)}")
    changelog = os.path.join(args.build_dir, "changelog")
    if os.path.exists(changelog):
        with open(changelog, encoding="utf-8") as f:
            check_changelog(f.read(), epoch, "the changelog")

    config = os.path.join(args.build_dir, "CPackConfig.cmake")
    with open(config, encoding="utf-8") as f:
        deb = re.search(r'^set\(CPACK_GENERATOR "DEB"\)', f.read(), re.MULTILINE)
    missing = [t for t in ("file", "dpkg-shlibdeps") if deb and not shutil.which(t)]
    if missing and not PROBLEMS:
        print(f"the changelog is dated so; skipped: the .deb is not made here without "
              f"{' and '.join(missing)} (apt-get install file dpkg-dev)")
        return 77
    if not missing:
        if os.path.exists(args.work):
            shutil.rmtree(args.work)
        os.makedirs(args.work)
        environment = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        subprocess.run([args.cpack, "--config", config, "-B", args.work], check=True,
                       stdout=subprocess.DEVNULL, env=environment)
        made = [n for n in os.listdir(args.work) if n.endswith((".deb", ".zip"))]
        if check(len(made) == 1, f"cpack made {made}, not one package"):
            package = os.path.join(args.work, made[0])
            (check_deb if package.endswith(".deb") else check_zip)(package, epoch)
            print(f"{made[0]}: every time in it is {shown(epoch)}")

    if PROBLEMS:
        print("FAILED:")
        for problem in PROBLEMS:
            print(f"  {problem}")
        return 1
    print("one date: the man page's")
    return 0


if __name__ == "__main__":
    sys.exit(main())

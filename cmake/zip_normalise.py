#!/usr/bin/env python3
"""zip_normalise.py ZIP: writes the archive CPack made again, in place, so
that two builds of the same sources give the same bytes.

CPack's archive records, for each member, the builder's user and group ids
(an Info-ZIP extra field), the mode the file has on disk and a DOS time in
the builder's time zone. Here every member keeps its name and its bytes and
is written in name order, owned by no one, with mode 0755 if it is a folder
or was executable and 0644 otherwise, at the time SOURCE_DATE_EPOCH (taken
as UTC, and also kept as a Unix time so that unzip shows it in the user's
own zone). Without SOURCE_DATE_EPOCH the members keep CPack's times.
"""

import os
import stat
import struct
import sys
import time
import zipfile

UNIX = 3
EXTENDED_TIME = 0x5455
MSDOS_FOLDER = 0x10


def normalise(path):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    with zipfile.ZipFile(path) as source:
        members = sorted(source.infolist(), key=lambda info: info.filename)
        contents = [(info, source.read(info)) for info in members]
    temporary = path + ".normalising"
    with zipfile.ZipFile(temporary, "w") as target:
        for old, data in contents:
            if epoch is not None:
                # DOS times go in steps of 2 seconds from 1980 on.
                seconds = max(int(epoch), 315532800)
                date_time = time.gmtime(seconds)[:6]
                extra = struct.pack("<HHBI", EXTENDED_TIME, 5, 1, seconds)
            else:
                date_time, extra = old.date_time, b""
            info = zipfile.ZipInfo(old.filename, date_time)
            info.create_system = UNIX
            info.extra = extra
            mode = old.external_attr >> 16
            if old.is_dir():
                info.external_attr = (stat.S_IFDIR | 0o755) << 16 | MSDOS_FOLDER
                info.compress_type = zipfile.ZIP_STORED
            else:
                executable = mode & 0o111
                info.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(info, data, compresslevel=9)
    os.replace(temporary, path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    normalise(sys.argv[1])

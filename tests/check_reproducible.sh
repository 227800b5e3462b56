#!/usr/bin/env bash
# check_reproducible.sh: builds the .deb and the Windows .zips of the current
# commit twice with this machine's one toolchain (which it names: another
# compiler makes another program, and no two releases' builds are the
# same), from two clones in folders of different names and depths, the
# second's with blanks:
# once as root under umask 022 in UTC, once as another user under umask 077
# nine hours east, both with no SOURCE_DATE_EPOCH: the packages' times are
# the man page's date, whatever the clock and the commits say. Each
# pair must be the same byte for byte; when they are not, it names the
# members that differ and how. Only the programs and the packages are built,
# not the tests. Needs root (it builds as a user it makes, vostrel-repro,
# and removes again), git, cmake, ninja, g++, dpkg-dev, file, python3 and
# g++-mingw-w64-i686 and g++-mingw-w64-x86-64. Run it from the top of a clone:
#   bash tests/check_reproducible.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
fail() { echo "check_reproducible: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root: it builds as another user too"
# Folders made here must stay open to the user whatever umask root has.
umask 022
user=vostrel-repro
work=$(mktemp -d /tmp/vostrel-reproducible.XXXXXX)
made_user=
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  rm -rf "$work"
  if [ -n "$made_user" ]; then userdel "$user" || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# The clone may belong to whoever ran sudo, and git reads another user's
# repository only when a global setting allows it; this run has its own.
printf '[safe]\n\tdirectory = *\n' >"$work/gitconfig"
export GIT_CONFIG_GLOBAL=$work/gitconfig
commit=$(git -C "$here" rev-parse HEAD)
if ! id "$user" >/dev/null 2>&1; then
  useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  made_user=1
fi
# mktemp's folder is root's alone; the user must reach its own clone in it.
chmod 755 "$work"

# The same tools for both builds: root's PATH may hold folders (such as a
# Python of root's own) that the user cannot read.
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# build FOLDER OWNER UMASK ZONE: a clone of the commit in FOLDER, owned and
# built by OWNER under UMASK and the time zone ZONE. The folder above it is
# OWNER's home for the build and holds its log.
build() {
  local folder=$1 owner=$2 mask=$3 zone=$4
  local home log
  home=$(dirname "$folder")
  log=$home/build.log
  mkdir -p "$home"
  (umask "$mask" && git clone --quiet --no-checkout "$here" "$folder" &&
    git -C "$folder" checkout --quiet --detach "$commit")
  chown -R "$owner:" "$home"
  echo "check_reproducible: building $folder as $owner under umask $mask, TZ=$zone"
  # shellcheck disable=SC2016  # the inner script's own arguments
  runuser -u "$owner" -- env -i PATH="$path" HOME="$home" LANG=C.UTF-8 TZ="$zone" \
    bash -c '
      set -e
      umask "$1"
      cd "$2"
      for preset in release windows windows64; do
        cmake --preset "$preset" -DBUILD_TESTING=OFF
        cmake --build --preset "$preset" --target package
      done' build "$mask" "$folder" >"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; fail "the build in $folder failed"; }
}

first=$work/first/vostrel
second="$work/second build/a/deeper folder/vostrel copy"
echo "check_reproducible: both builds with $(g++ --version | head -n 1)," \
  "$(i686-w64-mingw32-g++-posix --version | head -n 1)," \
  "$(x86_64-w64-mingw32-g++-posix --version | head -n 1), $(cmake --version | head -n 1)," \
  "dpkg $(dpkg-query -W -f '${Version}' dpkg)"
build "$first" root 022 UTC0
build "$second" "$user" 077 JST-9

# Names what differs between two packages of the same kind: the .deb's ar
# members and the files of its control and data archives, or the .zip's
# members, each with the fields that differ.
describe() {
  python3 - "$1" "$2" <<'EOF'
import hashlib, io, struct, sys, tarfile, zipfile

def ar_members(data):
    at, members = 8, {}
    while at < len(data):
        header = data[at:at + 60]
        size = int(header[48:58])
        name = header[:16].decode().strip().rstrip("/")
        members[name] = (header[16:58].decode(), data[at + 60:at + 60 + size])
        at += 60 + size + size % 2
    return members

def tar_members(data):
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return {m.name: dict(mode=oct(m.mode), owner=(m.uid, m.gid, m.uname, m.gname),
                             mtime=m.mtime, size=m.size, type=m.type,
                             sha256=hashlib.sha256(tar.extractfile(m).read()).hexdigest()
                             if m.isfile() else None)
                for m in tar.getmembers()}

def zip_members(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: dict(order=n, time=i.date_time, attributes=hex(i.external_attr),
                                 system=i.create_system, extra=i.extra.hex(),
                                 crc=hex(i.CRC), size=i.file_size,
                                 compressed=i.compress_size, method=i.compress_type)
                for n, i in enumerate(z.infolist())}

def compare(what, a, b):
    for name in sorted(set(a) | set(b)):
        if name not in a or name not in b:
            print(f"  {what}{name}: only in the {'second' if name in b else 'first'}")
        elif a[name] != b[name]:
            fields = [f"{k} {a[name][k]} / {b[name][k]}" for k in a[name]
                      if a[name][k] != b[name][k]]
            print(f"  {what}{name}: " + "; ".join(fields))

first, second = sys.argv[1:3]
if first.endswith(".deb"):
    a, b = (ar_members(open(p, "rb").read()) for p in (first, second))
    compare("", {k: dict(header=v[0], sha256=hashlib.sha256(v[1]).hexdigest())
                 for k, v in a.items()},
            {k: dict(header=v[0], sha256=hashlib.sha256(v[1]).hexdigest())
             for k, v in b.items()})
    for name in sorted(set(a) & set(b)):
        if ".tar" in name and a[name][1] != b[name][1]:
            compare(name + ": ", tar_members(a[name][1]), tar_members(b[name][1]))
else:
    compare("", zip_members(first), zip_members(second))
EOF
}

status=0
for a in "$first"/build/release/vostrel_*.deb "$first"/build/windows/vostrel-*-win32.zip \
  "$first"/build/windows64/vostrel-*-win64.zip; do
  [ -f "$a" ] || fail "the first build wrote no $a"
  b=$second/${a#"$first"/}
  [ -f "$b" ] || fail "the second build wrote no $b"
  if cmp "$a" "$b" >&2; then
    echo "check_reproducible: $(basename "$a") is the same from both builds" \
      "($(sha256sum < "$a" | cut -c1-16)...)"
  else
    echo "check_reproducible: $(basename "$a") differs between the builds:" >&2
    describe "$a" "$b" >&2 || true
    status=1
  fi
done
exit "$status"

#!/bin/sh
# check_package.sh DEB: checks the Debian package the way a user meets it.
# check_package.sh --cross ARCH DEB EMULATOR...: the same for a cross build's
# package, which this machine cannot install: lintian, its fields (ARCH
# its Architecture) and modes, then unpacked, the example converted by its
# program through EMULATOR (such as qemu-aarch64 -L /usr/aarch64-linux-gnu).
# lintian must find no error or warning; it must install with dpkg, hold its
# fields and files with Debian's owner and modes, convert the example with
# the installed /usr/bin/vostrel, serve find_package(vostrel) to a project's
# build (tests/check_consumer.py), show its man page's version, and leave
# nothing behind when removed. Needs root (dpkg -i), lintian and dpkg; a
# vostrel installed before is refused, not replaced.
set -eu
cross=
if [ "$1" = --cross ]; then
  cross=$2
  shift 2
fi
deb=$1
shift
here="$(cd "$(dirname "$0")/.." && pwd)"
fail() { echo "check_package: $*" >&2; exit 1; }
expected_values=" 101 102 103 18695 168745014 "

if [ -z "$cross" ] && dpkg -s vostrel >/dev/null 2>&1; then
  fail "a vostrel package is installed already; remove it first"
fi
# Root is warned about; that is not the package's fault.
tags=$(lintian --fail-on none "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if printf '%s\n' "$tags" | grep -q '^[EW]:'; then
  printf '%s\n' "$tags" >&2
  fail "lintian found errors or warnings"
fi
for field in Package Version Architecture Maintainer Section Description Depends; do
  value=$(dpkg-deb -f "$deb" "$field")
  [ -n "$value" ] || fail "no $field field"
  echo "$field: $(printf '%s\n' "$value" | head -1)"
done
[ "$(dpkg-deb -f "$deb" Architecture)" = "${cross:-$(dpkg --print-architecture)}" ] ||
  fail "Architecture is not ${cross:-this machine's}"
# What dpkg installs is what the package holds: root's, folders 0755, files
# 0644 and the program 0755, whatever umask it was built under.
modes=$(dpkg-deb -c "$deb" | awk '
  $2 != "root/root" { print; next }
  $6 == "./usr/bin/vostrel" { if ($1 != "-rwxr-xr-x") print; next }
  $1 ~ /^d/ { if ($1 != "drwxr-xr-x") print; next }
  $1 != "-rw-r--r--" { print }')
[ -z "$modes" ] || fail "wrong owner or mode:
$modes"

if [ -n "$cross" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  dpkg-deb -x "$deb" "$work/root"
  [ -f "$work/root/usr/share/cmake/vostrel/vostrel-config.cmake" ] || fail "no find_package files"
  "$@" "$work/root/usr/bin/vostrel" "$here/examples/menu.rc" "$work/menu.bin"
  values=$(od --endian=little -An -tu4 -v "$work/menu.bin" | tr -s ' \n' ' ')
  [ "$values" = "$expected_values" ] || fail "the packaged program wrote:$values"
  zcat "$work/root/usr/share/man/man1/vostrel.1.gz" |
    grep -q "^\.TH VOSTREL 1 .*\"vostrel $(dpkg-deb -f "$deb" Version)\"" ||
    fail "the man page does not show the package's version"
  echo "check_package: $deb unpacks, and its program converts the example under $1"
  exit 0
fi

dpkg -i "$deb"
trap 'dpkg -r vostrel >/dev/null 2>&1 || true' EXIT
[ "$(command -v vostrel)" = /usr/bin/vostrel ] || fail "vostrel is not /usr/bin/vostrel"
work=$(mktemp -d)
/usr/bin/vostrel "$here/examples/menu.rc" "$work/menu.bin"
values=$(od --endian=little -An -tu4 -v "$work/menu.bin" | tr -s ' \n' ' ')
rm -r "$work"
[ "$values" = "$expected_values" ] || fail "the installed program wrote:$values"
version=$(dpkg-query -W -f '${Version}' vostrel)
zcat /usr/share/man/man1/vostrel.1.gz | grep -q "^\.TH VOSTREL 1 .*\"vostrel $version\"" ||
  fail "the man page does not show version $version"
[ -s /usr/share/doc/vostrel/copyright ] || fail "no copyright file"
# Other projects' builds find it in /usr with find_package(vostrel).
python3 "$here/tests/check_consumer.py" --prefix /usr --generator Ninja

dpkg -r vostrel
trap - EXIT
[ ! -e /usr/bin/vostrel ] || fail "/usr/bin/vostrel is left after dpkg -r"
[ ! -e /usr/share/cmake/vostrel ] || fail "/usr/share/cmake/vostrel is left after dpkg -r"
echo "check_package: $deb installs, converts the example and removes cleanly"

#!/bin/sh
# if_installed.sh PACKAGE PROGRAM [ARGUMENTS...]: runs PROGRAM, another
# package's (an emulator, say), which may not be installed, or may have gone
# since the build was configured; then it says so and ends with status 77,
# which CTest counts as skipped. PROGRAM is a path or a name to find.
package=$1
shift
if ! command -v "$1" >/dev/null 2>&1; then
  echo "skipped: $1 is not installed (apt-get install $package)"
  exit 77
fi
# Debian 13's wine crashes whenever TMPDIR is set; wine keeps its own
# temporary files in its prefix, under the build folder.
case ${1##*/} in
wine*) unset TMPDIR ;;
esac
exec "$@"

#!/bin/sh
# start WINE: starts a wine server and wine's own services before the tests,
# with no test's output pipes in their hands; otherwise the services started
# by the first test hold that test's pipes open until they exit, and every
# test waits for them. A server left from the build (test discovery runs the
# unit tests) is ended first: a second one will not start beside it.
# stop WINE: ends them. Without wine, start says so and ends with status 77
# (CTest: skipped).
set -eu
# Debian 13's wine crashes whenever TMPDIR is set.
unset TMPDIR
wine=$2
# The server beside the loader: /usr/bin/wine's is /usr/bin/wineserver,
# and /usr/lib/wine/wine64's /usr/lib/wine/wineserver.
case $wine in
*/*) server="$(dirname "$wine")/wineserver" ;;
*) server=wineserver ;;
esac
case $1 in
start)
  if ! command -v "$wine" >/dev/null 2>&1; then
    echo "skipped: $wine is not installed (apt-get install wine)"
    exit 77
  fi
  # The server will not start without the prefix's folder, which is not
  # there yet when no program of this build has run under wine; wine fills
  # it at its first start.
  if [ -n "${WINEPREFIX:-}" ]; then mkdir -p "$WINEPREFIX"; fi
  # Debian 13's 64-bit wine says on standard error that XDG_RUNTIME_DIR is
  # not set, or not a folder of the user's own, in the midst of a program's
  # output; the windows64 preset names one in its build folder.
  if [ -n "${XDG_RUNTIME_DIR:-}" ]; then mkdir -p -m 700 "$XDG_RUNTIME_DIR"; fi
  {
    "$server" -k || true
    "$server" -w || true
    "$server" -p30
    "$wine" wineboot
  } </dev/null >/dev/null 2>&1
  ;;
stop) "$server" -k </dev/null >/dev/null 2>&1 || true ;;
esac
